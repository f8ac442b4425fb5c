/*
 * Writes small script files into temporary folders, has a ScriptHandler read them and checks what
 * it then holds: the joined and unscrambled text, the encoding, the settings of the header line,
 * the game id and the folders used for opening files. The load helper does the reading and returns
 * a Loaded, which keeps the handler together with its paths, its printed output and its encoding.
 * The encoding is reached through the global file_encoding, so load clears it before reading and
 * Loaded clears it again at its end. Tests that drive a handler themselves have to see to that
 * global and to captured output on their own.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>

#include "ScriptHandler.h"
#include "encoding.h"
#include "sanitizer.h"
#include "script_fixture.h"
#include "test_support.h"

namespace {

// Owns what one load produced. The paths live here as well because readScript is given a pointer
// to them.
struct Loaded {
    std::unique_ptr<ScriptHandler> h = std::make_unique<ScriptHandler>();
    DirPaths paths;
    int result = 0;
    std::string out, err;
    Encoding* encoding = nullptr;  // the global encoding this load made
    std::string text() const { return std::string(h->script_buffer, size_t(h->script_length)); }
    // Several of these can be alive at once, as in the NamedScript test, and the global then
    // belongs to the latest load. It is pointed at this load's encoding first, the handler is
    // destroyed while that encoding still exists, and only then is the encoding deleted.
    ~Loaded()
    {
        file_encoding = encoding;  // the handler tells its own encodings apart by it
        h.reset();
        file_encoding = nullptr;
        delete encoding;
    }
};

// Loads with the given ":"-separated folders; captures what is printed.
std::unique_ptr<Loaded> load(const std::string& folders, const char* script_name = nullptr,
                             const unsigned char* key_table = nullptr, const char* game_id = nullptr)
{
    auto l = std::make_unique<Loaded>();
    testing::internal::CaptureStderr();
    l->paths.add(folders);
    testing::internal::GetCapturedStderr();
    if (key_table) l->h->setKeyTable(key_table);
    if (game_id) l->h->game_id = game_id;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Cleared first, so that what is found here after readScript was made by this load, and stays
    // null if it made none.
    file_encoding = nullptr;
    l->result = l->h->readScript(&l->paths, script_name);
    l->encoding = file_encoding;
    l->out = testing::internal::GetCapturedStdout();
    l->err = testing::internal::GetCapturedStderr();
    return l;
}

// The reverse of what the loader does to a scrambled file. XOR undoes itself, so modes 1 and 2
// apply the same bytes again, mode 2 by position in a key of five. Mode 3 searches the table for
// the index that leads to the wanted byte: with table[i] = i * 7 + 3, a wanted 10 is found at 1.
// The table must hold each byte value once, or some bytes would have no index.
std::string scramble(const std::string& plain, int mode, const unsigned char* table = nullptr)
{
    std::string s = plain;
    for (size_t i = 0; i < s.size(); i++) {
        unsigned char b = (unsigned char)s[i];
        if (mode == 1) b ^= ScriptHandler::scramble_xor;
        if (mode == 2) b ^= ScriptHandler::scramble_key[i % 5];
        if (mode == 3) {
            // inverse of: table[byte] ^ constant
            const unsigned char want = (unsigned char)(b ^ ScriptHandler::scramble_xor);
            for (int j = 0; j < 256; j++)
                if (table[j] == want) b = (unsigned char)j;
        }
        s[i] = char(b);
    }
    return s;
}

}  // namespace

TEST(ScriptLoading, FolderOrderWinsOverCandidateOrder)
{
    TempDir d;
    d.write("first/zscript.dat", scramble("*define\nfirst\n", 1));
    d.write("second/0.u", "second\n");
    {
        auto l = load(d.at("first") + ":" + d.at("second"));
        ASSERT_EQ(l->result, 0);
        // The second line end is added by the loader after the file's own.
        EXPECT_EQ(l->text(), "*define\nfirst\n\n");
        EXPECT_FALSE(l->h->utf8_script);
        EXPECT_EQ(std::string(l->h->script_path), d.at("first") + "/");
    }

    // No candidate in the first folder: the second is used.
    TempDir e;
    e.write("empty/readme", "x");
    e.write("game/0.u", "game\n");
    auto m = load(e.at("empty") + ":" + e.at("game"));
    ASSERT_EQ(m->result, 0);
    EXPECT_EQ(m->text(), "game\n\n");
    EXPECT_TRUE(m->h->utf8_script);
    EXPECT_EQ(std::string(file_encoding->which()), "utf8");
    // For a UTF-8 script one object serves as both encodings; a cp932 script gets a separate one.
    EXPECT_EQ(m->h->utf8_encoding, file_encoding);
}

TEST(ScriptLoading, NumberedPartsWithGapsBomsAndLineEnds)
{
    TempDir d;
    d.write("0.u", "\xEF\xBB\xBF*define\r\nA\xEF\xBB\xBFZ\r");
    d.write("1xutf", "one\rtwo");    // the "%dx%s" name is tried first
    d.write("1.u", "not read\n");
    d.write("3.u", "three\r\n\r\n");  // 2 is missing: skipped
    d.write("100.u", "never\n");     // parts stop at 99
    auto l = load(d.path());
    ASSERT_EQ(l->result, 0);
    // CR LF and a lone CR both become LF, a BOM is dropped even in the middle of a line, and each
    // part gets one more LF. So part 0 ends in two, "one\rtwo" gains its only final one, and part
    // 3 ends in three.
    EXPECT_EQ(l->text(), "*define\nAZ\n\none\ntwo\nthree\n\n\n");
    // The buffer carries NULs after the text that are not counted.
    EXPECT_EQ(l->h->script_buffer[l->h->script_length], '\0');
    EXPECT_EQ(l->h->current_pos, l->h->script_buffer);
}

TEST(ScriptLoading, Cp932PartsKeepBomBytesAndUseTheirOwnNames)
{
    TempDir d;
    d.write("00.txt", "ignored itself");
    d.write("0.t", "\xEF\xBB\xBF\x82\xA0\n");
    d.write("1xtxt", "b");
    auto l = load(d.path());
    ASSERT_EQ(l->result, 0);
    // In cp932 the three BOM bytes are ordinary data and stay. 00.txt only decides the encoding
    // and the names of the parts; its own text is not read.
    EXPECT_EQ(l->text(), "\xEF\xBB\xBF\x82\xA0\n\nb\n");
    EXPECT_EQ(std::string(file_encoding->which()), "cp932");
    ASSERT_NE(l->h->utf8_encoding, nullptr);
    EXPECT_NE(l->h->utf8_encoding, file_encoding);
    EXPECT_EQ(std::string(l->h->utf8_encoding->which()), "utf8");
}

TEST(ScriptLoading, CandidateWithoutPartsGivesAnEmptyScript)
{
    TempDir d;
    d.write("00.utf", "");
    auto l = load(d.path());
    EXPECT_EQ(l->result, 0);
    // The added line end comes with a part, so without parts the length is 0, and that still
    // counts as a successful load.
    EXPECT_EQ(l->h->script_length, 0);
}

TEST(ScriptLoading, ScrambledSingleFiles)
{
    unsigned char table[256];
    // 7 is odd, so the products reach each of the 256 values once, as the search in scramble
    // needs.
    for (int i = 0; i < 256; i++) table[i] = (unsigned char)((i * 7 + 3) & 0xff);  // a permutation
    const std::string plain = "\xEF\xBB\xBF;mode320\r\n*define\r\nabcdefghijk\r";
    const std::string want = "\xEF\xBB\xBF;mode320\n*define\nabcdefghijk\n\n";
    struct Case {
        const char* name;
        int mode;
        bool utf8;
    } cases[] = {
        {"vscript.dat", 1, true},
        {"zscript.dat", 1, false},
        {"zrnd_sec.dat", 2, false},
        {"zscript.___", 3, false},
    };
    for (const Case& c : cases) {
        TempDir d;
        d.write(c.name, scramble(plain, c.mode, table));
        auto l = load(d.path(), nullptr, table);
        ASSERT_EQ(l->result, 0) << c.name;
        EXPECT_EQ(l->text(), want) << c.name;  // a single file keeps its BOM
        EXPECT_EQ(l->h->utf8_script, c.utf8) << c.name;
        // mode320 at the very start would give 3, but a header must begin with the first byte of
        // the text.
        EXPECT_EQ(l->h->screen_mode, 0) << c.name;  // the BOM comes before ";"
    }
}

TEST(ScriptLoading, KeyTableModeWithoutKeyIsFatal)
{
    TempDir d;
    d.write("zscript.___", "abc");
    // Turns the exit of the process into a ProcessExited exception, so the status can be checked
    // here.
    ExitTrap trap;
    ScriptHandler h;
    DirPaths paths;
    testing::internal::CaptureStderr();
    paths.add(d.path());
    int status = 0;
    try {
        h.readScript(&paths, nullptr);
    } catch (const ProcessExited& e) {
        status = e.status;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // No Loaded owns the encoding in this test, so it is deleted by hand and the global cleared
    // for the next one.
    delete file_encoding;
    file_encoding = nullptr;
    EXPECT_EQ(status, -1);
    EXPECT_NE(err.find("Script error (line 1): readScriptSub: the EXE file must be specified with --key-exe "
                       "option.\n(String buffer: [])\n"),
              std::string::npos)
        << err;
}

TEST(ScriptLoading, SetKeyTableNullRestoresIdentity)
{
    ScriptHandler h;
    unsigned char table[256];
    for (int i = 0; i < 256; i++) table[i] = (unsigned char)(255 - i);
    h.setKeyTable(table);
    EXPECT_TRUE(h.key_table_set);
    EXPECT_EQ(h.key_table[0], 255);
    h.setKeyTable(nullptr);
    EXPECT_FALSE(h.key_table_set);
    for (int i = 0; i < 256; i++) ASSERT_EQ(h.key_table[i], i);
}

TEST(ScriptLoading, MissingScript)
{
    TempDir d;
    auto l = load(d.path());
    EXPECT_EQ(l->result, -1);
    EXPECT_EQ(l->err.find("** Error ** Missing Game Data\nError (Larkspur mod): The script file '0.utf' is missing "
                          "from the game directory. "),
              0u)
        << l->err;

    auto empty = load("");
    EXPECT_EQ(empty->result, -1);
    EXPECT_NE(empty->err.find("Missing Game Data"), std::string::npos);
}

TEST(ScriptLoading, NamedScript)
{
    TempDir d;
    d.write("second/story.dat", "named\r\n");
    d.write("first/0.u", "not this\n");
    d.write("first/game.id", "From File\r\nmore");

    // Without "/": only the first folder is looked in.
    auto miss = load(d.at("first") + ":" + d.at("second"), "story.dat");
    // story.dat does exist in the second folder, yet a bare name is not searched for there.
    EXPECT_EQ(miss->result, -1);
    EXPECT_EQ(miss->err, "Can't find script named `story.dat'\n");

    // With "/": the path as given; its folder is where game.id is looked for.
    const std::string path = d.at("second/story.dat");
    auto hit = load(d.at("first"), path.c_str());
    ASSERT_EQ(hit->result, 0);
    EXPECT_EQ(hit->text(), "named\n\n");  // read alone, even in mode 0
    EXPECT_EQ(hit->out, "got preferred script_path '" + d.at("second") + "/'\n");
    EXPECT_EQ(std::string(hit->h->script_path), d.at("second") + "/");
    EXPECT_TRUE(hit->h->utf8_script);

    // The name's ending chooses encoding and mode, ignoring case.
    d.write("first/Story.TXT", "\x82\xA0\n");
    auto cp = load(d.at("first"), "Story.TXT");
    ASSERT_EQ(cp->result, 0);
    EXPECT_FALSE(cp->h->utf8_script);
    // game.id is read up to its line end, so "more" is left out.
    EXPECT_EQ(std::string(cp->h->game_id), "From File");
}

TEST(ScriptLoading, HeaderLine)
{
    // The modes are 1 for mode800, 2 for mode400, 3 for mode320 and otherwise 0; the border is 200
    // unless a value item sets it, and a value without digits gives 0. Reading stops at the first
    // unknown item: in "value10,junk,mode800" the 10 counts and the mode does not. A leading -*-
    // block is passed over instead.
    struct Case {
        const char* script;
        int mode;
        int border;
        const char* game_id;
    } cases[] = {
        {";mode800,value300\n", 1, 300, ""},
        {";mode400\n", 2, 200, ""},
        {";mode320,\t value\n", 3, 0, ""},
        {";mode640\n", 0, 200, ""},
        {";foo,mode800\n", 0, 200, ""},
        {";-*- mode: text -*-, value500\n", 0, 500, ""},
        {";value10,junk,mode800\n", 0, 10, ""},
        {"mode800\n", 0, 200, ""},
        {";mode800\n;\t gameid Sample Game\n", 1, 200, "Sample Game"},
        {";mode800 trailing\n; gameid Id\x01rest\n", 1, 200, "Id"},
        {";mode800,foo\n;gameid Not Taken\n", 1, 200, ""},   // the header did not end after an item
        {";mode800\n\n;gameid Not Taken\n", 1, 200, ""},     // not directly after the header
        {";mode800\n;gameid\n", 1, 200, ""},                 // needs the blank
        {";mode8", 0, 200, ""},                              // short mode at the end
        {";value99999999999999\n", 0, -1, ""},               // wraps, never overflows
    };
    for (const Case& c : cases) {
        TempDir d;
        d.write("0.u", c.script);
        auto l = load(d.path());
        ASSERT_EQ(l->result, 0) << c.script;
        EXPECT_EQ(l->h->screen_mode, c.mode) << c.script;
        // A border of -1 in the table means that the number is not checked, as for the value that
        // wraps.
        if (c.border >= 0) {
            EXPECT_EQ(l->h->global_border, c.border) << c.script;
        }
        EXPECT_EQ(std::string(l->h->game_id), c.game_id) << c.script;
    }
}

TEST(ScriptLoading, GameIdPrecedence)
{
    TempDir d;
    d.write("0.u", ";mode800\n;gameid From Script\n");
    EXPECT_EQ(std::string(load(d.path())->h->game_id), "From Script");
    EXPECT_EQ(std::string(load(d.path(), nullptr, nullptr, "From Option")->h->game_id), "From Option");
    d.write("game.id", "From File\xFFtail");
    EXPECT_EQ(std::string(load(d.path())->h->game_id), "From File");
    // The script's own id is used again when game.id exists but yields nothing.
    d.write("game.id", "");
    auto l = load(d.path());
    EXPECT_EQ(l->err, "Warning: couldn't read game ID from game.id\n");
    EXPECT_EQ(std::string(l->h->game_id), "From Script");
}

TEST(ScriptLoading, FileopenLooksInTheRightFolder)
{
    TempDir d;
    d.write("a/x.dat", "A");
    d.write("b/x.dat", "B");
    d.write("b/y.dat", "Y");
    d.write("save/x.dat", "S");
    d.write("save/sub/x.dat", "U");
    d.write("a/0.u", "\n");
    auto l = load(d.at("a") + ":" + d.at("b"));
    l->h->save_path = d.at("save") + "/";
    auto first = [](FILE* f) {
        if (!f) return std::string("null");
        const int c = fgetc(f);
        fclose(f);
        return std::string(1, char(c));
    };
    EXPECT_EQ(first(l->h->fileopen(CBString("x.dat"), "rb")), "A");
    EXPECT_EQ(first(l->h->fileopen(CBString("y.dat"), "rb")), "Y");
    EXPECT_EQ(first(l->h->fileopen(CBString("z.dat"), "rb")), "null");
    EXPECT_EQ(first(l->h->fileopen(CBString("x.dat"), "rb", true)), "S");
    // Asking for the save sub-folder falls back to the save folder until setSavedir has named one.
    EXPECT_EQ(first(l->h->fileopen(CBString("x.dat"), "rb", true, true)), "S");  // no sub-folder yet
    l->h->setSavedir("sub");
    EXPECT_EQ(first(l->h->fileopen(CBString("x.dat"), "rb", true, true)), "U");
    EXPECT_EQ(first(l->h->fileopen(CBString(d.at("b/")), CBString("x.dat"), "rb")), "B");
}

TEST(ScriptLoading, SaveSubfolder)
{
    TempDir d;
    ScriptHandler h;
    h.save_path = d.path() + "/";
    h.setSavedir("slot");
    EXPECT_EQ(std::string(h.savedir_path), d.at("slot/"));
    EXPECT_TRUE(std::filesystem::is_directory(d.at("slot")));
    h.setSavedir("slot");  // an existing folder is fine
    EXPECT_EQ(std::string(h.savedir_path), d.at("slot/"));

    // Empty and absolute paths are refused, and so is any "..", even in "a/..", which would not
    // leave the save folder. A refusal warns and keeps the sub-folder set before.
    for (const char* bad : {"", "/tmp/evil", "..", "../up", "a/../../b", "a/.."}) {
        testing::internal::CaptureStderr();
        h.setSavedir(bad);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::string(h.savedir_path), d.at("slot/")) << bad;
        EXPECT_NE(err.find("Warning: save sub-folder"), std::string::npos) << bad;
    }
    EXPECT_FALSE(std::filesystem::exists(d.path() + "/../up"));
}

TEST(ScriptLoading, ResetKeepsTheScriptAndClearsVariables)
{
    TempDir d;
    d.write("0.u", ";mode800,value300\n*define\n");
    auto l = load(d.path());
    ScriptHandler& h = *l->h;
    h.variable_data[5].num = 3;
    h.variable_data[5].str = "x";
    h.variable_data[5].limit_on = true;
    // Unlike the value, the text and the limit, watch_no must outlast the reset.
    h.variable_data[5].watch_no = 5;
    h.num_aliases["a"] = 1;
    h.linepage = h.textgosub = h.kidokuskip = true;
    h.is_text = false;
    h.reset();
    EXPECT_EQ(h.variable_data[5].num, 0);
    EXPECT_EQ(std::string(h.variable_data[5].str), "");
    EXPECT_FALSE(h.variable_data[5].limit_on);
    EXPECT_EQ(h.variable_data[5].watch_no, 5);
    EXPECT_TRUE(h.num_aliases.empty());
    EXPECT_FALSE(h.linepage || h.textgosub || h.kidokuskip);
    EXPECT_TRUE(h.is_text);
    // Mode and border come from the header line, which was read with the script, so they stay
    // along with the text.
    EXPECT_EQ(h.screen_mode, 1);
    EXPECT_EQ(h.global_border, 300);
    EXPECT_EQ(l->text(), ";mode800,value300\n*define\n\n");
}

#ifndef VELMORA_ASAN
// A script file that is cut short while the game runs (an editor saving in
// place) ends the game with a message instead of a crash.
TEST(ScriptLoadingDeathTest, ScriptCutShortWhileRunningEndsWithAMessage)
{
    // In this style the child process starts the test program anew instead of going on from a bare
    // fork. After the truncation the read of byte 10 has no file behind it, and the handler must
    // turn that into its message. Status 255 is what the system keeps of -1; 3 would mean that
    // truncate failed and 4 that the read went through.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            LoadedScript s("*define\n" + std::string(3 * 4096, 'a') + "\nend\n");
            if (truncate(s.dir.at("0.u").c_str(), 0) != 0) exit(3);
            fprintf(stderr, "%d", s->script_buffer[10]);
            exit(4);
        },
        testing::ExitedWithCode(255), "the script file was cut short while the game ran");
}
#endif
