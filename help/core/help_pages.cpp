/*
 * Turns help source text into pages, finds them by key and writes them out as Markdown. Parse
 * reads line by line: a heading creates a page and its keys, the @ lines under it fill its fields,
 * and the rest becomes its body. Keys are stored in upper case and Find converts its argument the
 * same way, so both sides must keep using Upper. Interrupt services get their key from ServiceKey,
 * which callers can also use to build a key to look up. Render only reads a finished page.
 */
#include "help/core/help_pages.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace help {

namespace {

// The result points into the caller's text. The casts matter because std::isspace is undefined for
// negative values, which UTF-8 bytes can be where char is signed.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Splits at spaces, commas and tabs; runs of them give no empty words. "db, dw" becomes DB and DW.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (c == ' ' || c == ',' || c == '\t') {
            if (!word.empty()) words.push_back(Upper(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(Upper(word));
    return words;
}

// "21h", "09H": a hexadecimal number with its suffix; -1 otherwise.
int HexNumber(std::string_view text) {
    text = Trim(text);
    if (text.size() < 2 || (text.back() != 'h' && text.back() != 'H')) return -1;
    text.remove_suffix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The whole text must be digits: "21h" gives 33, while "2Gh" stops at the G and gives -1.
    return ec == std::errc() && end == text.data() + text.size() ? value : -1;
}

// "INT 21h" or "INT 21h, AH=09h": the service the heading names.
bool ParseService(std::string_view heading, Page& page) {
    const std::string upper = Upper(heading);
    // The space is part of the test, so a heading such as INTO is not taken for a service and gets
    // ordinary keys.
    if (upper.rfind("INT ", 0) != 0) return false;
    std::string_view rest = std::string_view(heading).substr(4);
    const std::size_t comma = rest.find(',');
    // Without a comma, substr takes the whole rest, and page.function stays -1 for the interrupt
    // as a whole.
    page.vector = HexNumber(rest.substr(0, comma));
    if (page.vector < 0) return false;
    if (comma != std::string_view::npos) {
        std::string_view ah = Trim(rest.substr(comma + 1));
        if (ah.size() < 3 || Upper(ah.substr(0, 3)) != "AH=") return false;
        page.function = HexNumber(ah.substr(3));
        if (page.function < 0) return false;
    }
    page.keys = {ServiceKey(page.vector, page.function)};
    return true;
}

bool Field(std::string_view line, Page& page) {
    const std::size_t colon = line.find(':');
    if (line.empty() || line.front() != '@' || colon == std::string_view::npos) return false;
    const std::string name(Trim(line.substr(1, colon - 1)));
    const std::string_view value = Trim(line.substr(colon + 1));
    if (name == "title") {
        page.title = value;
    } else if (name == "cpu") {
        page.cpu = value;
    } else if (name == "flags") {
        // Set for "-" as well, so that Render can tell "changes no flags" from a page that says
        // nothing about flags.
        page.hasFlags = true;
        if (value == "stack")
            page.flagsFromStack = true;
        else if (value != "-")
            page.flags = Words(value);
    } else if (name == "undefined") {
        if (value != "-") page.undefined = Words(value);
    } else if (name == "runner") {
        if (value != "yes" && value != "no") return false;
        page.runner = value == "yes";
    } else {
        return false;
    }
    return true;
}

std::string Join(const std::vector<std::string>& words, const char* between) {
    std::string out;
    for (const std::string& word : words) {
        if (!out.empty()) out += between;
        out += word;
    }
    return out;
}

} // namespace

// Only ASCII letters change, whatever the locale, so multibyte UTF-8 characters pass through
// intact.
std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Two upper-case hex digits at least: 0x21 and 9 give "INT 21H AH=09H". Find compares whole keys,
// so this form must stay fixed.
std::string ServiceKey(int vector, int function) {
    char text[32];
    if (function < 0)
        std::snprintf(text, sizeof text, "INT %02XH", vector);
    else
        std::snprintf(text, sizeof text, "INT %02XH AH=%02XH", vector, function);
    return text;
}

// Pages are added to those from earlier calls. On failure the pages begun before the faulty line
// stay in the library.
bool Library::Parse(std::string_view text, std::string* error) {
    Page* page = nullptr;
    bool inFields = false;
    int number = 0;
    auto fail = [&](const char* why) {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.rfind("## ", 0) == 0) {
            Page fresh;
            fresh.heading = Trim(line.substr(3));
            fresh.title = fresh.heading;
            if (!ParseService(fresh.heading, fresh)) {
                // A heading that starts like an interrupt but does not parse is an error, rather
                // than a page with keys like INT and 21H.
                if (Upper(fresh.heading).rfind("INT ", 0) == 0)
                    return fail("an interrupt heading is \"INT nnh\" or \"INT nnh, AH=nnh\"");
                fresh.keys = Words(fresh.heading);
            }
            if (fresh.keys.empty()) return fail("a heading without keys");
            // Looks through all pages so far, including those from earlier calls, so a key leads
            // to one page.
            for (const std::string& key : fresh.keys)
                if (Find(key)) return fail(("a second page for " + key).c_str());
            m_pages.push_back(std::move(fresh));
            // Taken again after each push_back, which may move the pages in memory. For the same
            // reason, pointers from Find do not outlast a later Parse.
            page = &m_pages.back();
            inFields = true;
            continue;
        }
        if (!page) {
            if (!Trim(line).empty() && line.front() != '#')
                return fail("text before the first page");
            continue;
        }
        // Fields end at the first line without a leading @, even a blank one; an @ line after that
        // is body text.
        if (inFields && !line.empty() && line.front() == '@') {
            if (!Field(line, *page)) return fail("an unknown or malformed @ line");
            continue;
        }
        inFields = false;
        page->body += std::string(line) + "\n";
    }
    return true;
}

const Page* Library::Find(std::string_view key) const {
    // Case and outer spaces do not matter, but inner ones do: "int 21h ah=09h" matches, the
    // heading form with a comma does not.
    const std::string wanted = Upper(Trim(key));
    for (const Page& page : m_pages)
        for (const std::string& k : page.keys)
            if (k == wanted) return &page;
    return nullptr;
}

std::string Render(const Page& page) {
    std::string out = "# " + page.title + "\n\n";
    if (!page.cpu.empty()) out += "**处理器：** " + page.cpu + " 起\n\n";
    if (page.hasFlags) {
        out += "**影响的标志：** ";
        if (page.flagsFromStack)
            out += "全部（从栈中取回）";
        else
            out += page.flags.empty() ? "无" : Join(page.flags, " ");
        if (!page.undefined.empty()) out += "；**不确定：** " + Join(page.undefined, " ");
        out += "\n\n";
    }
    // Tests whether the field was given, not its value; a page without @runner gets no line here.
    if (page.runner)
        out += *page.runner ? "**Quill 的运行程序：** 支持\n\n"
                            : "**Quill 的运行程序：** 不支持（在 DOSBox 或真机上才能运行）\n\n";
    // The text so far already ends with a blank line, so those at the start of the body are
    // dropped.
    std::string_view body = page.body;
    while (!body.empty() && body.front() == '\n') body.remove_prefix(1);
    out += body;
    return out;
}

} // namespace help
