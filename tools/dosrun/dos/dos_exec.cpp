// AH=4Bh: loading and running a child program. The parent's state is kept on a
// stack; the child gets the free memory after the parent's blocks (which the parent
// gives back with AH=4Ah first, as under DOS) and, when it ends, the parent goes on
// after its INT 21h with the child's return code waiting for AH=4Dh.

#include "dos.h"
#include "text/ascii.h"

#include "cpu/cpu.h"
#include "loader.h"

#include <algorithm>
#include <cstdio>

namespace quill::dosrun {

namespace {
constexpr uint16_t kEnvironmentParagraphs = 0x20;
}

void Dos::exec(Cpu& cpu) {
    Memory& m = env_.memory;
    const uint8_t al = cpu.al();
    if (al != 0x00) return fail(cpu, doserr::InvalidFunction); // only load-and-run
    if (children_.size() >= 8) return fail(cpu, doserr::NotEnoughMemory);
    const std::string name = readString(cpu.seg(DS), cpu.reg16(DX));
    std::filesystem::path host;
    if (uint16_t e = env_.files.resolve(name, true, host)) return fail(cpu, e);
    std::FILE* in = std::fopen(host.c_str(), "rb");
    if (!in) return fail(cpu, doserr::FileNotFound);
    LoadRequest rq;
    uint8_t chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0 && rq.file.size() <= Memory::kSize)
        rq.file.insert(rq.file.end(), chunk, chunk + n);
    std::fclose(in);
    rq.isExe = hasMzSignature(rq.file);

    // The parameter block: environment segment, command tail, two FCBs.
    const uint16_t pb = cpu.reg16(BX), pbSeg = cpu.seg(ES);
    const uint16_t tailOff = m.read16At(pbSeg, uint16_t(pb + 2));
    const uint16_t tailSeg = m.read16At(pbSeg, uint16_t(pb + 4));
    const uint8_t tailLength = std::min<uint8_t>(m.readAt(tailSeg, tailOff), 126);
    for (uint8_t i = 0; i < tailLength; ++i)
        rq.commandTail += char(m.readAt(tailSeg, uint16_t(tailOff + 1 + i)));
    rq.dosPath = asciiUpper("C:\\" + host.filename().string());

    // The child lives in the memory after the parent's last block.
    const uint16_t freeStart = uint16_t(blocks_.back().segment + blocks_.back().paragraphs + 1);
    rq.environment = freeStart;
    rq.psp = uint16_t(freeStart + kEnvironmentParagraphs + 1);
    rq.memoryTop = memoryTop_;
    if (uint32_t(rq.psp) + 0x11 >= memoryTop_) {
        cpu.reg16(BX) = largestFree();
        return fail(cpu, doserr::NotEnoughMemory);
    }
    LoadedProgram loaded;
    std::string error;
    if (!loadProgram(m, rq, loaded, error)) return fail(cpu, doserr::NotEnoughMemory);
    m.write16At(loaded.psp, 0x16, psp_); // the parent
    // The return address for the child's end: the parent's INT 21h frame.
    m.write16At(loaded.psp, 0x0A, m.read16At(cpu.seg(SS), cpu.reg16(SP)));
    m.write16At(loaded.psp, 0x0C, m.read16At(cpu.seg(SS), uint16_t(cpu.reg16(SP) + 2)));

    children_.push_back(Parent{psp_, memoryTop_, dtaSeg_, dtaOff_, blocks_, environmentFreed_,
                               programName_, cpu.seg(SS), cpu.reg16(SP), cpu.seg(DS), cpu.seg(ES),
                               env_.files.openHandles()});
    startProgram(loaded.psp, memoryTop_);
    // Where the first FCBs come from the caller, they are copied as given.
    for (int k = 0; k < 2; ++k) {
        const uint16_t off = m.read16At(pbSeg, uint16_t(pb + 6 + 4 * k));
        const uint16_t seg = m.read16At(pbSeg, uint16_t(pb + 8 + 4 * k));
        if (seg == 0 && off == 0) continue;
        for (uint16_t i = 0; i < (k == 0 ? 16 : 12); ++i)
            m.writeAt(loaded.psp, uint16_t(0x5C + 0x10 * k + i), m.readAt(seg, uint16_t(off + i)));
    }
    enterProgram(cpu, loaded);
}

void Dos::enterProgram(Cpu& cpu, const LoadedProgram& loaded) const {
    for (int s : {ES, DS}) cpu.setSeg(s, loaded.psp);
    cpu.setSeg(SS, loaded.ss);
    cpu.reg16(SP) = loaded.sp;
    cpu.setSeg(CS, loaded.cs);
    cpu.setIp(loaded.ip);
    cpu.reg16(AX) = startAx_;
    cpu.reg16(BX) = 0;
    cpu.reg16(CX) = 0x00FF;
    cpu.reg16(DX) = loaded.psp;
    cpu.reg16(BP) = 0x091C;
    cpu.reg16(SI) = loaded.ip;
    cpu.reg16(DI) = loaded.sp;
    cpu.setFlags(0x7202); // IF; on the 386 also the bits 12-14 that DOS leaves set
}

bool Dos::returnToParent(Cpu& cpu, int code, int type) {
    if (children_.empty()) return false;
    const Parent p = children_.back();
    children_.pop_back();
    childCode_ = uint16_t((type << 8) | (code & 0xFF));
    // DOS closes the files the child opened; those it was given stay open.
    for (uint16_t h : env_.files.openHandles())
        if (std::find(p.handles.begin(), p.handles.end(), h) == p.handles.end())
            env_.files.close(h);
    psp_ = p.psp;
    memoryTop_ = p.memoryTop;
    dtaSeg_ = p.dtaSeg, dtaOff_ = p.dtaOff;
    dta_ = Memory::linear(dtaSeg_, dtaOff_);
    blocks_ = p.blocks;
    environmentFreed_ = p.environmentFreed;
    programName_ = p.programName;
    lineBuffer_.clear();
    writeArena();
    // The service stub that ends the child returns through the parent's INT 21h frame.
    cpu.setSeg(SS, p.ss);
    cpu.reg16(SP) = p.sp;
    cpu.setSeg(DS, p.ds);
    cpu.setSeg(ES, p.es);
    cpu.setCarry(false);
    return true;
}

} // namespace quill::dosrun
