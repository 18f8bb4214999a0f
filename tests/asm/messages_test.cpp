// Messages that tell a student what is wrong and how to mend it, on the line
// where it is wrong: values as written or in hex, operand forms x86 lacks,
// hex numbers that start with a letter, missing operands, code outside any
// segment (said once), jumps that cannot reach.
#include "asm_test_support.h"

#include <gtest/gtest.h>

using namespace asmtest;
using namespace quill::asm86;

namespace {

struct MessageCase {
    const char* name;
    const char* source; // a whole file
    const char* message;
    int line;
};

const char* const kCode = "code segment\nassume cs:code, ds:code\n";

const MessageCase kMessages[] = {
    {"value_as_written", "mov al,300", "Value out of range: 300", 3},
    {"value_in_hex_as_written", "mov al,1234h", "Value out of range: 1234h", 3},
    {"expression_value_in_hex", "mov al,1000h+234h", "Value out of range: 1000h+234h", 3},
    {"data_value_as_written", "db 4660", "Value out of range: 4660", 3},
    {"negative_data_value", "db 1, -300", "Value out of range: -300", 3},
    {"data_in_dup", "dw 2 dup (10000h)", "Value out of range: 10000h", 3},
    {"string_as_word", "dw 'abc'", "String too long for its data size", 3},
    {"memory_to_memory", "mov [si],[di]",
     "Memory to memory is not an x86 operand form: MOV needs a register between the two memory "
     "operands",
     3},
    {"memory_to_memory_variables", "a dw 1\nb dw 2\nadd a,b",
     "Memory to memory is not an x86 operand form: ADD needs a register between the two memory "
     "operands",
     5},
    {"hex_starting_with_a_letter", "mov ax,FFh",
     "Hex number must start with a digit: write 0FFh (FFh is read as a name)", 3},
    {"hex_in_an_expression", "mov ax,1+ABCDh",
     "Hex number must start with a digit: write 0ABCDh (ABCDh is read as a name)", 3},
    {"offset_without_operand", "mov ax,offset", "Operand missing after OFFSET", 3},
    {"seg_without_operand", "mov ax,seg", "Operand missing after SEG", 3},
    {"type_without_operand", "mov ax,type", "Operand missing after TYPE", 3},
    {"offset_before_comma", "mov offset,ax", "Operand missing after OFFSET", 3},
    {"conditional_jump_out_of_range", "t: db 200 dup (0)\njnc t",
     "Conditional jump out of range by 4Ah bytes: write JUMPS at the top, or jump over a JMP "
     "with the inverse condition (JC)",
     4},
    {"forward_conditional_jump_out_of_range", "jle t\ndb 300 dup (0)\nt: nop",
     "Conditional jump out of range by 0ADh bytes: write JUMPS at the top, or jump over a JMP "
     "with the inverse condition (JG)",
     3},
    {"loop_out_of_range", "t: db 200 dup (0)\nloop t", "Relative jump out of range by 4Ah bytes",
     4},
    // definitions that lead back to themselves have no value: the circle is named
    {"circular_equ", "a equ b\nb equ a\nmov ax,a", "Circular definition: a -> b -> a", 3},
    {"circular_assign", "a = b\nb = a\nmov ax,a", "Circular definition: a -> b -> a", 3},
    {"circular_three", "a equ b+1\nb equ c\nc equ a*2\nmov ax,a",
     "Circular definition: a -> b -> c -> a", 3},
    {"circular_mixed", "x = 3\na equ b\nb = a+x\nmov ax,a", "Circular definition: a -> b -> a", 4},
    {"circular_self", "x = x+1\nmov ax,x", "Circular definition: x -> x", 3},
    {"circular_text", "a textequ <b>\nb textequ <a>\nmov ax,a", "Circular definition: a -> b -> a",
     5},
    {"circular_text_equ", "a equ <b>\nb equ <c>\nc equ <a>\nmov ax,a",
     "Circular definition: a -> b -> c -> a", 6},
};

class Messages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(Messages, SayWhatIsWrongOnItsLine) {
    const MessageCase& c = GetParam();
    AsmResult r = assembleText("m.asm", std::string(kCode) + c.source + "\ncode ends\nend\n");
    ASSERT_GE(r.errors, 1) << c.name;
    EXPECT_EQ(r.messages[0].text, c.message) << c.name;
    EXPECT_EQ(r.messages[0].line, c.line) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Messages, Messages, ::testing::ValuesIn(kMessages),
                         [](const auto& p) { return std::string(p.param.name); });

// Definitions that read each other without a circle are values, wherever they stand.
TEST(Messages, EquatesThatReadEachOtherWithoutACircleAreValues) {
    for (const char* source : {"x = 1\nx = x+1\ny = x\nx = y+1\nmov ax,x",
                               "a equ b\nb equ 5\nmov ax,a", "a = 1\nb = a\na = b+1\nmov ax,a",
                               "x = x+1\nx = 5\nmov ax,x", "t textequ <u>\nu equ 3\nmov ax,t"}) {
        AsmResult r = assembleText("m.asm", std::string(kCode) + source + "\ncode ends\nend\n");
        EXPECT_EQ(r.errors, 0) << source << ": " << (r.messages.empty() ? "" : r.messages[0].text);
    }
}

// Code before any segment: one error with the way out, not one per line.
TEST(Messages, CodeOutsideAnySegmentIsReportedOnce) {
    AsmResult r = assembleText("o.asm", "mov ax,1\nx: nop\ndb 5\ndw 6\nint 21h\nend\n");
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.errors, 1);
    EXPECT_EQ(r.messages[0].line, 1);
    EXPECT_EQ(r.messages[0].text, "Code or data outside any segment: open one with SEGMENT, or "
                                  "use .MODEL with .CODE and .DATA");
    // a later fault of another kind is still reported
    AsmResult two = assembleText("o.asm", "nop\nnop\ncode segment\nbogus\ncode ends\nend\n");
    ASSERT_EQ(two.messages.size(), 2u);
    EXPECT_EQ(two.messages[1].text, "Illegal instruction: bogus");
    EXPECT_EQ(two.messages[1].line, 4);
}

} // namespace
