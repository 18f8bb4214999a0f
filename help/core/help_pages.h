#pragma once
// The help pages: read from their UTF-8 source text, found by keyword, and turned into
// the Markdown the help window shows. Plain C++.
//
// A page starts with a line "## KEY, KEY ..." (keys are matched without regard to case)
// or "## INT 21h, AH=09h" for an interrupt service ("## INT 21h" for the interrupt as a
// whole). Lines "@name: value" right under the heading carry what tests check:
//   @cpu:       the first processor that has it (8086, 80186, 80286, 80386, 80486, ...)
//   @flags:     the flags it changes by its rules (CF PF AF ZF SF OF DF IF), "-" for
//               none, "stack" when all of them come from the stack
//   @undefined: flags it leaves undefined
//   @runner:    yes or no: whether Quill's DOS runner carries it out
//   @title:     the title shown, when it is not the heading
// Everything after them is the page's Markdown.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace help {

struct Page {
    std::vector<std::string> keys; // upper case; a service as "INT 21H AH=09H"
    std::string heading;           // as written
    std::string title;             // shown; the heading unless @title gives one
    std::string cpu;
    bool hasFlags = false;       // an @flags line was given
    bool flagsFromStack = false; // @flags: stack
    std::vector<std::string> flags;
    std::vector<std::string> undefined;
    std::optional<bool> runner;
    int vector = -1;   // an interrupt service: its vector ...
    int function = -1; // ... and AH, or -1 for the interrupt as a whole
    std::string body;  // Markdown
};

// "INT 21H AH=09H", or "INT 21H" when `function` is -1.
std::string ServiceKey(int vector, int function = -1);

class Library {
public:
    // Adds the pages of one source text; false with *error naming the line at fault.
    bool Parse(std::string_view text, std::string* error = nullptr);
    const Page* Find(std::string_view key) const;
    const std::vector<Page>& Pages() const { return m_pages; }

private:
    std::vector<Page> m_pages;
};

// The page as the window shows it: a title, the checked facts in words, the body.
std::string Render(const Page& page);

// Upper case for ASCII letters.
std::string Upper(std::string_view text);

} // namespace help
