#include "code_cache.h"

#include "cpu.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace quill::dosrun {

CodeCache::CodeCache()
    : marks_(static_cast<CodeMark*>(std::calloc(kSize + 16, sizeof(CodeMark)))),
      table_(static_cast<CodeBlock**>(std::calloc(kSize, sizeof(CodeBlock*)))),
      pageKeys_(kSize >> kPageBits), drops_(kSize >> kPageBits) {
    if (!marks_ || !table_) {
        std::free(marks_);
        std::free(table_);
        throw std::bad_alloc();
    }
}

CodeCache::~CodeCache() {
    for (auto& keys : pageKeys_)
        for (uint32_t key : keys) {
            delete table_[key];
            table_[key] = nullptr;
        }
    std::free(table_);
    std::free(marks_);
}

CodeBlock* CodeCache::add(uint32_t linear, std::unique_ptr<CodeBlock> block,
                          const std::vector<uint32_t>& from) {
    if (table_[linear]) retire(linear);
    CodeBlock* b = block.release();
    table_[linear] = b;
    uint32_t lastPage = ~0u;
    auto addPage = [&](uint32_t page) {
        if (page == lastPage) return;
        lastPage = page;
        std::vector<uint32_t>& keys = pageKeys_[page];
        if (!keys.empty() && keys.back() == linear) return;
        if (keys.size() >= 256) {
            // Keys of blocks dropped or replaced pile up: keep those that still stand.
            std::sort(keys.begin(), keys.end());
            keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
            std::erase_if(keys, [this](uint32_t k) { return table_[k] == nullptr; });
        }
        keys.push_back(linear);
    };
    addPage(linear >> kPageBits);
    for (uint32_t a : from) {
        marks_[a] = CodeMark::Code;
        addPage(a >> kPageBits);
    }
    return b;
}

void CodeCache::retire(uint32_t key) {
    retired_.emplace_back(table_[key]);
    table_[key] = nullptr;
}

void CodeCache::dropPage(uint32_t page) {
    std::vector<uint32_t>& keys = pageKeys_[page];
    bool dropped = false;
    for (uint32_t key : keys)
        if (table_[key]) retire(key), dropped = true;
    keys.clear();
    std::fill_n(marks_ + (page << kPageBits), 1u << kPageBits, CodeMark::None);
    if (dropped && drops_[page] < 255) ++drops_[page];
    if (dropped && runner_) runner_->codeDropped();
}

void CodeCache::written(uint32_t linear) {
    dropPage((linear & kMask) >> kPageBits);
}

void CodeCache::writtenRange(uint32_t linear, uint32_t length) {
    if (length >= kSize) return clear();
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t a = (linear + i) & kMask;
        if (marks_[a] != CodeMark::None) written(a);
    }
}

void CodeCache::clear() {
    for (uint32_t page = 0; page < pageKeys_.size(); ++page)
        if (!pageKeys_[page].empty()) dropPage(page);
    std::fill(drops_.begin(), drops_.end(), uint8_t(0)); // everything is new
}

} // namespace quill::dosrun
