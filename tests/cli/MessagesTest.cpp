// What the command line says when it is used wrongly: unknown commands, the
// help command, numbers, the help's shape, and passwords never repeated.

#include "CliTestSupport.h"

#include <gtest/gtest.h>

namespace cli::test {
namespace {

// One wrong or help-seeking command line and what it must give. The exit code also decides which
// stream is searched.
struct MessageCase {
    const char* name;
    std::vector<std::string> args;
    int code;
    std::vector<std::string> shown;  // each is part of standard output (code 0) or error
};

TEST(MessagesTest, UsageMessagesInTheCliWords)
{
    // These runs need no terminal: each one ends while the arguments are read or checked, or just
    // prints help. "1O" has the letter O in it, and "80a" and "2.5" start like whole numbers, so a
    // parser that stops at the first bad character would accept them.
    const std::vector<MessageCase> cases{
        {"UnknownCommand", {"bogus"}, 2, {"error: unknown command 'bogus'", "set ", "apply ", "listen ", "help "}},
        {"UnknownCommandBeforeOptions", {"bogus", "--pass", "x"}, 2, {"unknown command 'bogus'"}},
        {"NoCommand", {}, 2, {"a command is required", "set ", "apply ", "listen "}},
        {"HelpCommand", {"help"}, 0, {"Usage: callbacksetup-cli", "set", "apply", "listen"}},
        {"HelpOfACommand", {"help", "apply"}, 0, {"Usage: callbacksetup-cli apply", "--terminals"}},
        {"HelpOfAnUnknownCommand", {"help", "bogus"}, 2, {"unknown command 'bogus'", "listen "}},
        {"IntervalOfSet", {"set", "heartbeat", "--ip", "127.0.0.1", "--pass", "x", "--url", "u", "--interval", "abc"},
         2, {"--interval: 'abc' is not a number"}},
        {"IntervalOfApply", {"apply", "--terminals", "t.csv", "--interval", "1O"}, 2,
         {"--interval: '1O' is not a number"}},
        {"Parallel", {"apply", "--parallel", "abc"}, 2, {"--parallel: 'abc' is not a number"}},
        {"ParallelFraction", {"apply", "--parallel", "2.5"}, 2, {"--parallel: '2.5' is not a number"}},
        {"Verify", {"apply", "--verify", "ten"}, 2, {"--verify: 'ten' is not a number"}},
        {"Port", {"listen", "--port", "80a"}, 2, {"--port: '80a' is not a number"}},
        {"Within", {"listen", "--within", ""}, 2, {"--within: '' is not a number"}},
        // Out of range is still the range check's message.
        // An address that cannot be one terminal is refused before anything is sent.
        {"SetInvalidIp", {"set", "task", "--ip", "127.0.5.300", "--pass", "x", "--url", "u"}, 2,
         {"invalid IP address \"127.0.5.300\""}},
        {"SetIpWithPort", {"set", "task", "--ip", "127.0.0.1:80", "--pass", "x", "--url", "u"}, 2,
         {"is no terminal address"}},
        {"PortOutOfRange", {"listen", "--port", "70000"}, 2, {"--port: Value 70000 not in range 1 to 65535"}},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = runInProcess(c.args);
        EXPECT_EQ(run.code, c.code);
        // Help belongs on standard output and errors on standard error, so a message on the wrong
        // stream fails even when its words are right.
        const std::string& shown = c.code == 0 ? run.out : run.err;
        for (const std::string& part : c.shown) EXPECT_NE(shown.find(part), std::string::npos) << part << "\n" << shown;
        // Numbers appear as N in the help, so the type name INT must not turn up in what the user
        // reads.
        EXPECT_EQ(shown.find("INT"), std::string::npos) << shown;
    }
}

// Every command's help: numbers as N, required options marked, and at the
// end two examples and the exit codes.
TEST(MessagesTest, EachCommandsHelpHasNumbersExamplesAndExitCodes)
{
    // The required entries are checked with the word REQUIRED right behind them. apply and listen
    // have an empty list, so nothing is checked there for them.
    const struct {
        const char* command;
        std::vector<std::string> numbers;
        std::vector<std::string> required;
    } cases[] = {
        {"set", {"--interval N"}, {"--ip TEXT REQUIRED", "SETTING TEXT REQUIRED"}},
        {"apply", {"--interval N", "--parallel N", "--verify N", "--canary N", "--halt-at N"}, {}},
        {"listen", {"--port N", "--within N"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const RunResult run = runInProcess({c.command, "--help"});
        EXPECT_EQ(run.code, 0);
        for (const std::string& part : c.numbers) EXPECT_NE(run.out.find(part), std::string::npos) << part;
        for (const std::string& part : c.required) EXPECT_NE(run.out.find(part), std::string::npos) << part;
        EXPECT_EQ(run.out.find("INT"), std::string::npos) << run.out;

        const std::size_t examples = run.out.find("\nExamples:\n");
        const std::size_t exitCodes = run.out.find("\nExit codes:\n");
        // Both headings must be there before the lines between them are counted, since their
        // positions bound the loop below.
        ASSERT_NE(examples, std::string::npos) << run.out;
        ASSERT_NE(exitCodes, std::string::npos) << run.out;
        std::size_t exampleLines = 0;
        // The line break and two spaces tie a match to the start of an example line, so the
        // command's name inside other text is not counted.
        const std::string prefix = std::string("\n  callbacksetup-cli ") + c.command + " ";
        // Counts from the Examples heading up to the exit codes. When nothing more is found, find
        // gives npos, the largest value, which also ends the loop. If the headings were in the
        // other order the count would be 0 and the test would fail.
        for (std::size_t at = run.out.find(prefix, examples); at < exitCodes; at = run.out.find(prefix, at + 1))
            ++exampleLines;
        EXPECT_EQ(exampleLines, 2u);
        // The codes are looked for after their own heading, so a 0 or 2 elsewhere in the help
        // cannot satisfy this.
        EXPECT_NE(run.out.find("\n  0    ", exitCodes), std::string::npos);
        EXPECT_NE(run.out.find("\n  2    ", exitCodes), std::string::npos);
        EXPECT_EQ(run.out, runInProcess({"help", c.command}).out) << "help COMMAND is COMMAND --help";
    }
}

// A command line that the parser rejects although it holds a password, with what its message must
// show and must not show.
struct MaskCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> secrets;  // none may appear in the message
    std::string shown;                 // part of the message
};

// The parser's errors quote arguments; a password is never among them.
TEST(MessagesTest, ParserErrorsNeverRepeatAPassword)
{
    // The cases differ in where the password stands: as the option's value, joined to it with =,
    // ahead of the command, or split in two because the person left out the quotes. In the last of
    // these the second word is an unexpected argument, so it has to be hidden as well. An
    // unexpected word that is no part of a password, such as --bogus, stays readable.
    const std::vector<MaskCase> cases{
        {"SecondWordOfAPassword", {"set", "task", "--ip", "1.2.3.4", "--url", "u", "--pass", "F1rst", "s3cret-Word"},
         {"s3cret-Word", "F1rst"}, "The following argument was not expected: ***"},
        {"OptionOfAnotherCommand", {"apply", "--terminals", "t.csv", "--pass", "s3cret"}, {"s3cret"},
         "not expected: *** --pass"},
        {"JoinedValue", {"listen", "--pass=s3cret"}, {"s3cret"}, "not expected: --pass=***"},
        {"JoinedValueAndAWord", {"set", "task", "--ip", "1.2.3.4", "--url", "u", "--pass=My-Pw", "s3cret"},
         {"s3cret", "My-Pw"}, "not expected: ***"},
        {"NewPassword", {"set", "password", "--ip", "1.2.3.4", "--pass", "old", "--new-pass", "n3w", "Word"},
         {"Word", "n3w"}, "not expected: ***"},
        {"PasswordStartingWithADash", {"apply", "--pass", "-s3cret"}, {"-s3cret"}, "not expected: *** --pass"},
        // A short password hides only itself, not letters of other words.
        {"ShortPassword", {"set", "task", "--ip", "1.2.3.4", "--url", "u", "--pass", "a", "b"}, {},
         "The following argument was not expected: ***"},
        {"PasswordBeforeTheCommand", {"--pass", "s3cret", "set"}, {"s3cret"}, "unknown command '***'"},
        {"OtherErrorsUnchanged", {"set", "task", "--ip", "1.2.3.4", "--url", "u", "--pass", "s3cret", "--bogus"}, {"s3cret"},
         "The following argument was not expected: --bogus"},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = runInProcess(c.args);
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
        // The short password has an empty list here: "a" is also a letter of "argument", so
        // searching for it would fail on a correct message. Its case relies on the exact text
        // around *** instead.
        for (const std::string& secret : c.secrets) EXPECT_EQ(run.err.find(secret), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace cli::test
