// The printer and the modem from the real program in tmux: a printer that
// prints to the file LPT1, a FIFO reader that gets one stream per search or
// goes away during it, a printer that does not respond, and the verify bar
// dialling through the pretend modem and logging the user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "e2e/tmux_session.h"
#include "support/test_support.h"
#include "tools/userfile_gen.h"
#include "verify/port_lock.h"
#include "verify/test_pty.h"

namespace brelquin::test {
namespace {

// Drives the program by keystrokes and judges it by the text on its screen, the files and FIFOs in
// a temporary directory, and the bytes a modem received. The base fixture writes the configuration
// and a two-record user file, starts the session and moves the menu bar. Its helpers count key
// presses from where the bar was left, so their order matters. Printer tests put a plain file, a
// FIFO or a print tool behind LPT1 before the program starts. The derived fixture uses a
// pseudo-terminal as the modem, so that the port lock and the dialled bytes can be checked.
class DevicesE2E : public ::testing::Test {
protected:
    TempWorkDir dir;
    std::unique_ptr<TmuxSession> s;
    // Read by start() for the first record, so a test that needs another location sets it before
    // the call.
    std::string firstLocation = "QUILLBURY";

    // Both files are written before the session is made, because the program starts in that
    // directory. The records become user IDs 1 (John Smith) and 2 (Ann Brown), the order in which
    // a browse meets them. The argument is the device and its speed, joined by a colon.
    void start(const std::string& modemDevice = "/dev/null:2400") {
        writeFile(dir.path() / "BRELQUIN.CFG", demoConfiguration(modemDevice));
        UserFields first;
        first.logonName = "John Smith";
        first.location = firstLocation;
        first.phone = "555-123-4567";
        UserFields second;
        second.logonName = "Ann Brown";
        second.phone = "555-888-9999";
        writeUserFile((dir.path() / "VEDMORA.DAT").string(), {buildRecord(first), buildRecord(second)});
        s = std::make_unique<TmuxSession>(dir.path(), BRELQUIN_BINARY);
        ASSERT_TRUE(s->started());
        ASSERT_TRUE(s->reachMainScreen()) << s->screenText();
    }
    // Keys and screen updates pass through tmux asynchronously, so a step is confirmed by the text
    // it brings.
    bool see(const std::string& text) { return s->waitForText(text); }
    // From the menu's first entry: the report to the printer (entry 31).
    void reportToPrinter() {
        // The menu is a ring of 31 entries: Tab steps back and Space steps forward, so one Tab
        // from entry 1 wraps to 31.
        s->key("Tab");  // entry 31, Report Toggle: S -> P
        s->key("Enter");
        ASSERT_TRUE(see("PRINTER")) << s->screenText();
    }
    // From entry 31: the pause off (entry 29).
    void pauseOff() {
        s->keys("Tab", 2);  // entry 29, Pause Toggle
        s->key("Enter");
        ASSERT_TRUE(see("[ Pause:OFF ]")) << s->screenText();
    }
    // With the verify bar on, the search of entry 1 up to the bar of its
    // first match.
    void startAtTheBar(const std::string& modemDevice) {
        start(modemDevice);
        s->keys("Tab", 4);  // entry 28, Verify Toggle
        s->key("Enter");
        ASSERT_TRUE(see("[ VERIFY BAR: ON ]")) << s->screenText();
        // Forward over the end of the ring: 28 to 29, 30, 31 and then 1.
        s->keys("Space", 4);  // entry 1
        s->key("Enter");
        ASSERT_TRUE(see("<D>ial User  <A>dd User to Verify File  <P>ut User in Question File  <Q>uit"))
            << s->screenText();
    }
};

TEST_F(DevicesE2E, PrinterThatPrintsToTheFileLpt1) {
    // Text already in LPT1 shows that the program appends: it must still stand first after the
    // search.
    writeFile(dir.path() / "LPT1", "earlier output\r\n");
    start();
    // An ASSERT_ that fails inside a helper leaves only the helper; the wrapper makes it end the
    // test too.
    ASSERT_NO_FATAL_FAILURE(reportToPrinter());
    ASSERT_NO_FATAL_FAILURE(pauseOff());
    s->keys("Space", 3);
    s->key("Enter");
    ASSERT_TRUE(see("[ Last Search for: Browse Records (All Records) ]")) << s->screenText();
    const std::string printed = readFile(dir.path() / "LPT1");
    // rfind at position 0 can match only at the very start, so this is a starts-with test. The
    // space and backspace before the header are the readiness probe.
    EXPECT_EQ(printed.rfind("earlier output\r\n \b*** Searched by: Browse Records (All Records)\r\n", 0), 0u)
        << printed;
    EXPECT_NE(printed.find(" \b  [ USER ID#: 2 ]"), std::string::npos) << printed;
    EXPECT_NE(printed.find("  [ NAME: Ann Brown ] [ LEVEL: 10 ] [ PASSWORD: ****** ]\r\n"), std::string::npos);
}

TEST_F(DevicesE2E, PrinterThatDoesNotRespondEndsTheSearchWithItsNotice) {
    // Nobody opens this FIFO for reading, so LPT1 exists but nothing takes what is sent to it.
    ASSERT_EQ(::mkfifo((dir.path() / "LPT1").c_str(), 0600), 0);
    start();
    ASSERT_NO_FATAL_FAILURE(reportToPrinter());
    s->keys("Space", 1);  // entry 1
    s->key("Enter");
    ASSERT_TRUE(see("Printer Not Responding!  Enter <C> please:")) << s->screenText();
    EXPECT_TRUE(see("Log-On Name: John Smith"));
    // A wrong letter goes in first, then the c that the prompt asks for.
    s->type("x");
    s->key("Enter");
    s->type("c");
    s->key("Enter");
    ASSERT_TRUE(see("[ Last Search for: Printer Not Responding - Check on it! ]")) << s->screenText();
    // Record 1 counts as a match although it was not printed, and the search ends before record 2.
    EXPECT_TRUE(see("Matches: 1 "));
}

// A reader of an LPT1 FIFO (here cat, which ends at the end of its stream)
// gets the whole search as one stream: each record after its readiness
// probe, and the end of the stream only when the scan has ended.
TEST_F(DevicesE2E, APrinterFifoReaderSeesOneStreamPerSearch) {
    const auto fifo = dir.path() / "LPT1";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto out = dir.path() / "PRINTED";
    const auto done = dir.path() / "DONE";
    // cat waits in its open until the program opens the FIFO for writing. DONE is made only after
    // cat has met the end of the stream, so it marks the moment the last writer closed.
    runCommand("(cat " + shellQuote(fifo.string()) + " > " + shellQuote(out.string()) + "; touch " +
               shellQuote(done.string()) + ") >/dev/null 2>&1 &");
    start();
    ASSERT_NO_FATAL_FAILURE(reportToPrinter());
    s->keys("Space", 1);  // entry 1, Browse Records, with the pause
    s->key("Enter");
    ASSERT_TRUE(see("Log-On Name: John Smith")) << s->screenText();
    s->key("Space");
    ASSERT_TRUE(see("Log-On Name: Ann Brown")) << s->screenText();
    ::usleep(200 * 1000);
    // The absence of DONE cannot be waited for, so the sleep gives a stream closed too early the
    // time to show itself.
    EXPECT_FALSE(std::filesystem::exists(done)) << "the stream ended before the search did";
    s->key("Space");
    ASSERT_TRUE(see("Matches: 2 ")) << s->screenText();
    for (int i = 0; i < 100 && !std::filesystem::exists(done); ++i) ::usleep(20 * 1000);
    ASSERT_TRUE(std::filesystem::exists(done)) << "the stream did not end with the search";
    const std::string printed = readFile(out);
    // One probe stands before the header and record 1 follows without another; record 2 has its
    // own, after the rule that closes record 1.
    EXPECT_EQ(printed.rfind(" \b*** Searched by: Browse Records (All Records)\r\n  [ USER ID#: 1 ]", 0), 0u) << printed;
    EXPECT_NE(
        printed.find(
            "  ============================================================================\r\n \b  [ USER ID#: 2 ]"),
        std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("Printer"), std::string::npos);
}

// A reader that goes away during the search: the next record's readiness
// test finds the printer not ready and the prompt is shown.
TEST_F(DevicesE2E, APrinterFifoReaderThatStopsMidSearchGivesThePrompt) {
    const auto fifo = dir.path() / "LPT1";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto done = dir.path() / "DONE";
    // head takes 10 bytes, less than the header line alone, and exits, which leaves the FIFO
    // without a reader.
    runCommand("(head -c 10 " + shellQuote(fifo.string()) + " >/dev/null; touch " + shellQuote(done.string()) +
               ") >/dev/null 2>&1 &");
    start();
    ASSERT_NO_FATAL_FAILURE(reportToPrinter());
    s->keys("Space", 1);
    s->key("Enter");
    ASSERT_TRUE(see("Log-On Name: John Smith")) << s->screenText();
    // Space must wait until the reader is gone, or the probe for record 2 could still find it. The
    // limit is 100 times 20 ms, about 2 s.
    for (int i = 0; i < 100 && !std::filesystem::exists(done); ++i) ::usleep(20 * 1000);
    ASSERT_TRUE(std::filesystem::exists(done));
    s->key("Space");
    ASSERT_TRUE(see("Printer Not Responding!  Enter <C> please:")) << s->screenText();
    EXPECT_TRUE(see("Log-On Name: Ann Brown"));
    s->type("c");
    s->key("Enter");
    ASSERT_TRUE(see("[ Last Search for: Printer Not Responding - Check on it! ]")) << s->screenText();
    EXPECT_TRUE(see("Matches: 2 "));
}

TEST_F(DevicesE2E, VerifyBarDialsThroughThePretendModemAndLogs) {
    const std::string link = (dir.path() / "MODEM").string();
    const std::string log = (dir.path() / "MODEM.log").string();
    const std::string modem = std::string(BRELQUIN_FAKE_MODEM) + " --link " + shellQuote(link) + " --log " +
                              shellQuote(log) + " --timeout 60 >/dev/null 2>&1 & echo $!";
    const std::string pid = runCommand(modem);
    // The link is the device name given to the program, so the modem has to have made it first.
    for (int i = 0; i < 100 && !std::filesystem::exists(link); ++i) ::usleep(20000);
    ASSERT_TRUE(std::filesystem::exists(link));
    startAtTheBar("./MODEM:2400");
    s->type("d");
    ASSERT_TRUE(see("Is this a long distance number <Y/n>:")) << s->screenText();
    s->type("y");
    s->key("Enter");
    ASSERT_TRUE(see("Include AREA CODE in the number <Y/n>:")) << s->screenText();
    s->type("y");
    s->key("Enter");
    // With y to both questions, 555-123-4567 is dialled as 1-555-123-4567; n to the first skips
    // the second and leaves 123-4567.
    ASSERT_TRUE(see("[ Dialing #: 1-555-123-4567 >>Pick up your phone and press the space bar ]")) << s->screenText();
    // Space ends the call, which sends the ATH; a then writes to VERIFY.LOG, p to QUESTION.LOG,
    // and q leaves the bar.
    s->key("Space");
    s->type("a");
    s->type("p");
    s->type("q");
    ASSERT_TRUE(s->waitFor([](const std::string& t) { return t.find("<D>ial User") == std::string::npos; }))
        << s->screenText();
    s->key("Escape");  // the pause after the verify bar
    ASSERT_TRUE(see("Matches: 1 ")) << s->screenText();
    const auto modemSaw = [&] { return readFile(log); };
    // Another process writes this log, so ATH can arrive after the screen has moved on; the exact
    // comparison has to wait for it.
    for (int i = 0; i < 100 && modemSaw().find("ATH\r") == std::string::npos; ++i) ::usleep(20000);
    EXPECT_EQ(modemSaw(), "ATDT1-555-123-4567\rATH\r");
    const std::string verified = readFile(dir.path() / "VERIFY.LOG");
    EXPECT_NE(verified.find("  [ NAME: John Smith ] [ LEVEL: 10 ] [ PASSWORD: ****** ]\r\n"), std::string::npos)
        << verified;
    EXPECT_NE(verified.find("  [ VERIFIED by PHONE on :"), std::string::npos);
    EXPECT_NE(readFile(dir.path() / "QUESTION.LOG").find("  [ ADDED to QUESTIONABLE FILE on :"), std::string::npos);
    runCommand("kill " + pid);
}

TEST_F(DevicesE2E, SearchesPrintedThroughBrelquinPrintAreOneLpJobEachInUtf8) {
    firstLocation = "Z\x9aRICH";  // code page 437: U with diaeresis
    writeStandInLp(dir.path() / "bin");
    std::filesystem::create_directory(dir.path() / "jobs");
    // The relative bin is looked up after the cd, so the lp written above is found ahead of the
    // system's own.
    const std::string tool = runCommand("cd " + shellQuote(dir.path().string()) +
                                        " && PATH=bin:$PATH JOBS=" + shellQuote((dir.path() / "jobs").string()) + " " +
                                        BRELQUIN_PRINT + " -d OFFICE >/dev/null 2>&1 & echo $!");
    // Ended however the test ends.
    const struct Ender {
        std::string pid;
        // Also runs when an ASSERT_ returns early. After a full run the tool has already been
        // killed below, so the error of this second kill is discarded.
        ~Ender() { runCommand("kill " + pid + " 2>/dev/null"); }
    } ender{tool};
    const std::string fifo = (dir.path() / "LPT1").string();
    // A non-blocking open for writing fails on a FIFO without a reader, and also while LPT1 does
    // not exist yet. A success closes again without sending a byte, and the job numbers checked
    // below show that such an empty stream makes no job.
    const auto hasReader = [&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        return fd >= 0;
    };
    for (int i = 0; i < 500 && !hasReader(); ++i) ::usleep(20000);
    ASSERT_TRUE(hasReader());
    start();
    ASSERT_NO_FATAL_FAILURE(reportToPrinter());
    ASSERT_NO_FATAL_FAILURE(pauseOff());
    const auto job = [&](int n) { return dir.path() / "jobs" / (std::to_string(n) + ".args"); };
    for (int search = 1; search <= 2; ++search) {
        s->keys("Space", search == 1 ? 3 : 0);  // entry 1, Browse Records; the bar stays there
        s->key("Enter");
        // In the second round the closing line of the first search may still be on the screen, so
        // the numbered job file is what proves that this search was printed.
        for (int i = 0; i < 500 && !std::filesystem::exists(job(search)); ++i) ::usleep(20000);
        ASSERT_TRUE(std::filesystem::exists(job(search))) << s->screenText();
        ASSERT_TRUE(see("[ Last Search for: Browse Records (All Records) ]")) << s->screenText();
    }
    runCommand("kill " + ender.pid);
    for (int i = 0; i < 500 && std::filesystem::exists(fifo); ++i) ::usleep(20000);
    EXPECT_FALSE(std::filesystem::exists(fifo)) << "the FIFO is removed at the end";

    for (int n = 1; n <= 2; ++n) {
        // The options given to the tool reach lp as separate arguments, one to a line.
        EXPECT_EQ(readFile(job(n)), "-d\nOFFICE\n");
        const std::string data = readFile(dir.path() / "jobs" / (std::to_string(n) + ".data"));
        EXPECT_EQ(data.rfind("*** Searched by: Browse Records (All Records)\r\n", 0), 0u) << data;
        // The single byte 0x9A has become the two UTF-8 bytes C3 9C.
        EXPECT_NE(data.find("  [ FROM: Z\u00dcRICH ]\r\n"), std::string::npos) << data;
        EXPECT_NE(data.find("  [ NAME: Ann Brown ] [ LEVEL: 10 ] [ PASSWORD: ****** ]\r\n"), std::string::npos);
        EXPECT_EQ(data.find('\b'), std::string::npos) << "no probe left";
    }
    EXPECT_FALSE(std::filesystem::exists(job(3)));
}

// A modem device that is the program's own terminal, as /dev/tty or by the
// terminal's own name, is refused on the bar: nothing is dialled onto the
// screen and the terminal keeps its speed and mode.
TEST_F(DevicesE2E, TheProgramsOwnTerminalIsNotDialled) {
    for (const bool byName : {false, true}) {
        SCOPED_TRACE(byName ? "the terminal's name" : "/dev/tty");
        // Removes the link of the first round, not the terminal it points to; in the first round
        // there is nothing to remove.
        std::filesystem::remove(dir.path() / "MODEM");
        startAtTheBar("./MODEM:2400");
        const std::string tty = s->pane("#{pane_tty}");
        // The link can be made only now, since the pane's terminal has no name until the session
        // runs. The program reaches the bar without the device being there.
        std::filesystem::create_symlink(byName ? tty : "/dev/tty", dir.path() / "MODEM");
        // stty -g gives all settings as one string, so a single comparison covers speed and mode.
        const std::string modeBefore = runCommand("stty -F " + tty + " -g");
        s->type("d");
        ASSERT_TRUE(see("Is this a long distance number <Y/n>:")) << s->screenText();
        s->type("n");
        s->key("Enter");
        ASSERT_TRUE(see("./MODEM: is the terminal Brelquin runs on, not a modem  (press a key)")) << s->screenText();
        EXPECT_EQ(s->screenText().find("ATDT"), std::string::npos) << s->screenText();
        EXPECT_EQ(runCommand("stty -F " + tty + " -g"), modeBefore);
        s->key("Space");
        s->type("q");
        s->key("Escape");
        ASSERT_TRUE(see("Matches: 1 ")) << s->screenText();
        // Assigning a new session would build it before destroying the old one; the reset keeps
        // the two rounds from overlapping.
        s.reset();
    }
}

// Adds a modem whose received bytes and open state the test can read, and the path of the lock
// file that the program keeps for it.
class ModemE2E : public DevicesE2E {
protected:
    // The modem is a pseudo-terminal.
    void startAtTheBar() { DevicesE2E::startAtTheBar(modem.path() + ":2400"); }
    void dialNotLongDistance() {
        s->type("d");
        ASSERT_TRUE(see("Is this a long distance number <Y/n>:")) << s->screenText();
        s->type("n");
        s->key("Enter");
    }
    std::string lockPath() const { return "/run/lock/" + uucpLockName(modem.path()); }
    // The lock lies outside the temporary directory, so it is removed here; a file that is already
    // gone is no error.
    void TearDown() override { std::filesystem::remove(lockPath()); }

    PtyModem modem;
};

TEST_F(ModemE2E, SighupWhileDiallingHangsUpAndReleasesTheLockBeforeTheEnd) {
    startAtTheBar();
    dialNotLongDistance();
    ASSERT_TRUE(see("[ Dialing #: 123-4567 >>Pick up your phone and press the space bar ]")) << s->screenText();
    // The lock file names the program: the process to send the signal to.
    const std::string lock = readFile(lockPath());
    // Ten characters of right-aligned process number and a newline make 11. The check comes before
    // stoi, which skips the leading blanks but throws on an empty text.
    ASSERT_EQ(lock.size(), 11u) << lock;
    const pid_t program = std::stoi(lock);
    EXPECT_EQ(lock, uucpLockText(program));
    ASSERT_EQ(::kill(program, SIGHUP), 0);
    // Waits for the end, so the checks after it see the final state. The status is 128 + 1 = 129.
    EXPECT_EQ(s->exitStatus(), 128 + SIGHUP);
    // Space was not pressed here, so the ATH comes from the handling of the signal.
    EXPECT_EQ(modem.received(), "ATDT123-4567\rATH\r");
    EXPECT_FALSE(std::filesystem::exists(lockPath()));
    EXPECT_EQ(modem.openByProgram(), 0);
    EXPECT_TRUE(s->terminalRestored());
}

TEST_F(ModemE2E, APortHeldByAnotherProgramIsNotDialledAndTheSessionGoesOn) {
    // Process 1 exists as long as the system runs, so the lock names a live holder.
    writeFile(lockPath(), uucpLockText(1));
    startAtTheBar();
    dialNotLongDistance();
    ASSERT_TRUE(see(modem.path() + ": in use by process 1  (press a key)")) << s->screenText();
    s->key("Space");
    ASSERT_TRUE(s->waitFor([](const std::string& t) { return t.find("in use by process") == std::string::npos; }))
        << s->screenText();
    // The program must leave a lock that it did not take, both in name and in content.
    EXPECT_EQ(readFile(lockPath()), uucpLockText(1));
    s->type("a");
    s->type("q");
    s->key("Escape");
    ASSERT_TRUE(see("Matches: 1 ")) << s->screenText();
    EXPECT_NE(readFile(dir.path() / "VERIFY.LOG").find("VERIFIED by PHONE"), std::string::npos);
    // Neither a dial nor a hang-up command may reach a port that another program holds.
    EXPECT_EQ(modem.received(), "");
}

}  // namespace
}  // namespace brelquin::test
