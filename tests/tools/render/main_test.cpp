// The tool's command line: its errors leave nothing behind, its listings, the demo.
#include "tests/tools/render/tool_fixture.h"

#include <dirent.h>

#include "tools/host/host.h"

// Runs one table of bad command lines through the tool and compares the folder after each. Status
// 2 goes with a command line that cannot be used as typed, status 1 with a name, value or file
// that turns out bad when looked up: "--set Mode" has no value and gives 2, "--set Mode=Loud" is
// well formed and gives 1.
TEST_F(ToolTest, EveryErrorExitsNonZeroWithAMessageAndLeavesNoOutput) {
    const int rate = 48000;
    // A valid input, 0.05 s long with its pulse at 0.01 s, so that the cases naming it can fail
    // only for the argument under test.
    writeWav(path("in.wav"), rate, {impulse(rate, 0.05, 0.01)});
    writeText(path("text.wav"), "this is not audio\n");
    writeText(path("garbage.state"), "0=2.5\nvolume is ten\n");
    // One past 24, the index the listing test finds beside Head link.
    writeText(path("wide.state"), "25=1\n");
    // 70000 newlines hold no setting to complain about, so the refusal must come from the size of
    // the text.
    writeText(path("huge.state"), std::string(70000, '\n'));
    // Serves as a path that exists but is no file, once as the input and once as the output.
    mkdir(path("sub").c_str(), 0755);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"missing.wav", "out.wav"}, 1, "cannot read missing.wav: No such file"},
        {{"sub", "out.wav"}, 1, "cannot read sub: Is a directory"},
        {{"text.wav", "out.wav"}, 1, "text.wav: unsupported or damaged audio file"},
        {{"in.wav", "out.wav", "--set", "Wobbly=3"}, 1, "unknown parameter 'Wobbly'"},
        {{"in.wav", "out.wav", "--set", "99=3"}, 1, "unknown parameter id 99"},
        {{"in.wav", "out.wav", "--set", "Playback=On"}, 1, "ambiguous parameter 'Playback' matches"},
        {{"in.wav", "out.wav", "--set", "Mode=Loud"}, 1, "'Loud' is not a value of 'Mode'"},
        {{"in.wav", "out.wav", "--set", "Volume=eleven"}, 1, "'eleven' is not a value of 'Volume'"},
        {{"in.wav", "out.wav", "--set", "Volume=inf"}, 1, "not a finite value"},
        {{"in.wav", "out.wav", "--state", "missing.state"}, 1, "cannot read missing.state"},
        {{"in.wav", "out.wav", "--state", "garbage.state"}, 1, "garbage.state line 2: expected index=value"},
        {{"in.wav", "out.wav", "--state", "wide.state"}, 1, "wide.state line 1"},
        {{"in.wav", "out.wav", "--state", "huge.state"}, 1, "larger than a state text can be"},
        {{"in.wav", "out.wav", "--preset", "no-such-preset"}, 1, "unknown preset 'no-such-preset'"},
        {{"in.wav", "nowhere/out.wav"}, 1, "cannot write nowhere/out.wav: No such file"},
        {{"in.wav", "sub"}, 1, "cannot write sub: Is a directory"},
        // A later output that cannot be written keeps the earlier ones from appearing too.
        {{"in.wav", "out.wav", "--plot", "nowhere/plot.png"}, 1, "cannot write nowhere/plot.png"},
        {{"in.wav", "out.wav", "--save-state", "nowhere/s.txt"}, 1, "cannot write nowhere/s.txt"},
        {{"in.wav"}, 2, "missing the output file"},
        {{"in.wav", "out.wav", "--block", "0"}, 2, "--block wants"},
        {{"in.wav", "out.wav", "--tail-max", "-1"}, 2, "--tail-max wants"},
        {{"in.wav", "out.wav", "--set", "Mode"}, 2, "--set wants NAME=VALUE"},
        {{"in.wav", "out.wav", "--state", "a", "--preset", "b"}, 2, "use one"},
        {{"in.wav", "out.wav", "--frobnicate"}, 2, "unknown option --frobnicate"},
        {{"in.wav", "out.wav", "--plugin", "missing.clap"}, 1, "cannot load missing.clap"},
    };
    // Taken after the inputs above are written, so they belong to the expected set. The set holds
    // names: a new or missing file shows, a changed content does not.
    const std::set<std::string> before = files();
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        // rfind with position 0 can match only at the start, so this is a prefix test: the message
        // must open with the tool's name.
        EXPECT_EQ(r.err.rfind("korvel-render: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(files(), before);
        // Looks inside sub as well, since the case that names it as the output could leave a file
        // there. If the folder cannot be opened, entries stays 0 and the check for 2 fails.
        DIR* sub = opendir(path("sub").c_str());
        int entries = 0;
        while (sub && readdir(sub)) ++entries;
        if (sub) closedir(sub);
        EXPECT_EQ(entries, 2);  // only . and ..
    }
}

// Reads the expected version from the plug-in's own descriptor, so a new version number needs no
// change here.
TEST_F(ToolTest, VersionIsThePlugInsAndRendersNothing) {
    host::Library lib;
    ASSERT_EQ(lib.open(KORVEL_CLAP_PATH), "");
    const clap_plugin_descriptor_t* d = lib.factory->get_plugin_descriptor(lib.factory, 0);
    ASSERT_NE(d, nullptr);
    // Before the files, after them, and among other options: the version alone, at once.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, std::vector<std::string>{"in.wav", "out.wav", "--version"}}) {
        // No in.wav exists in this test, as the empty folder below confirms, so the second command
        // line succeeds only if the version is answered before the input is read.
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string("korvel-render (Korvel Vantrell) ") + d->version + "\n");
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(files().empty());
    }
}

TEST_F(ToolTest, AnInterruptedRenderLeavesNoOutputBehind) {
    // The echo sustains itself and the cap is long: the render is still running when stopped.
    writeWav(path("in.wav"), 48000, {impulse(48000, 0.1, 0.01)});
    const std::set<std::string> before = files();
    // Both signals start from the same folder, because the comparison inside the loop fails if the
    // first one left anything.
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        // The result must equal the signal sent, so a render that ended by itself first would not
        // pass. The plot is asked for so that two outputs are at stake.
        EXPECT_EQ(
            interrupt({"in.wav", "out.wav", "--set", "Length=9", "--tail-max", "600", "--plot", "p.png", "--quiet"},
                      sig),
            sig);
        EXPECT_EQ(files(), before);
    }
}

TEST_F(ToolTest, ListingsShowParametersAfterSettingsAndEveryPresetLoads) {
    // Values match in any case: "swell" is listed as Swell. Names may be shortened: "Mains"
    // reaches the parameter listed as "Mains (drum speed)", while "Playback" is refused in the
    // error test because it fits several.
    const Outcome params = run({"--list-params", "--set", "Mode=swell", "--set", "Mains=60 Hz"});
    ASSERT_EQ(params.status, 0) << params.err;
    EXPECT_NE(params.out.find("Mode                               Swell"), std::string::npos) << params.out;
    EXPECT_NE(params.out.find("60 Hz        50 Hz, 60 Hz"), std::string::npos) << params.out;
    EXPECT_NE(params.out.find(" 24  Head link"), std::string::npos);

    const Outcome presets = run({"--list-presets"});
    ASSERT_EQ(presets.status, 0) << presets.err;
    std::vector<std::string> names;
    std::istringstream lines(presets.out);
    // Keeps the text before the first blank, which suits names without blanks. A line with no
    // blank is kept whole, since find then returns npos.
    for (std::string line; std::getline(lines, line);) names.push_back(line.substr(0, line.find(' ')));
    // A lower bound, so that presets can be added without touching the test.
    EXPECT_GE(names.size(), 4u);
    for (const char* wanted : {"slapback", "triple-tap", "swell", "worn-drum-60hz"})
        EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
    // Each preset is a state text the tool and the plug-in accept.
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Listing the parameters makes the tool load the preset without needing any audio file.
        const Outcome r = run({"--preset", name, "--list-params"});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    // A unique prefix is enough, any case.
    const Outcome worn = run({"--preset", "WORN", "--list-params"});
    EXPECT_EQ(worn.status, 0) << worn.err;
    EXPECT_NE(worn.out.find("Mains (drum speed)                 60 Hz"), std::string::npos) << worn.out;
}

TEST_F(ToolTest, WithoutFilesTheDemoPhraseIsRenderedWithAPlot) {
    const Outcome r = run({"--progress", "--tail-max", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Audio a = readWav(path("korvel-demo.wav"));
    EXPECT_EQ(a.rate, 48000);
    // More than 144000 frames, or 3 s at 48 kHz.
    EXPECT_GT(a.frames(), static_cast<size_t>(3 * 48000));
    const std::string png = slurp(path("korvel-demo.png"));
    // Stops the test on a short file, so that the substr below stays in range. A PNG file opens
    // with an 8-byte signature whose bytes 1 to 3 are the letters PNG.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // The summary, where the files are, and a progress bar on request.
    EXPECT_NE(r.out.find("rendered "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("real time"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(dir + "/korvel-demo.wav"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(dir + "/korvel-demo.png"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("rendering ["), std::string::npos) << r.err;
    EXPECT_EQ(files(), (std::set<std::string>{"korvel-demo.png", "korvel-demo.wav"}));
}

// The steps build on each other: three presets are saved in turn, then refusals are tried against
// them, and the final count relies on exactly those three.
TEST_F(ToolTest, SavedPresetsJoinTheListAndLoadByName) {
    const Outcome saved = run({"--preset", "slapback", "--set", "Wobble=4", "--save-preset", "Wobbly slap"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    const std::string file = userPresets() + "/Wobbly slap.kvpreset";
    EXPECT_NE(saved.out.find(file), std::string::npos) << saved.out;
    const std::string text = slurp(file);
    EXPECT_EQ(text.rfind("# name: Wobbly slap\n", 0), 0u) << text;
    // files() does not show the preset folder, so it is still empty after the save.
    EXPECT_TRUE(files().empty()) << "nothing rendered without files";

    const Outcome list = run({"--list-presets"});
    ASSERT_EQ(list.status, 0) << list.err;
    // The blanks are part of the match: the name column is 19 wide, so "slapback" is followed by
    // 11 blanks and "Wobbly slap" by 8.
    EXPECT_NE(list.out.find("slapback           built-in  Slapback"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("Wobbly slap        user      Wobbly slap"), std::string::npos) << list.out;

    const Outcome loaded = run({"--preset", "wobbly", "--list-params"});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_NE(loaded.out.find("Wobble (worn drum)                 4.0"), std::string::npos) << loaded.out;
    // This value was not set on the command line, so the saved preset must hold all of slapback's
    // settings and not just the changed Wobble.
    EXPECT_NE(loaded.out.find("Treble                             6.0"), std::string::npos) << "slapback's treble";

    // Without a preset, a saved preset starts from the defaults, not from the demo's settings.
    const Outcome plain = run({"--set", "Wobble=2", "--save-preset", "plain", "--list-params"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const Outcome plainBack = run({"--preset", "plain", "--list-params"});
    // An empty listing would count as a prefix too, so the two lines that follow also check what
    // it contains.
    EXPECT_EQ(plain.out.rfind(plainBack.out, 0), 0u) << "the listing, then where it was saved";
    EXPECT_NE(plainBack.out.find("Wobble (worn drum)                 2.0"), std::string::npos) << plainBack.out;
    EXPECT_NE(plainBack.out.find("Playback head 3                    Off"), std::string::npos) << plainBack.out;

    // A render saves the settings it rendered with, beside its other outputs.
    writeWav(path("in.wav"), 48000, {impulse(48000, 0.05, 0.01)});
    const Outcome rendered =
        run({"in.wav", "out.wav", "--preset", "swell", "--tail-max", "0.1", "--save-preset", "s2"});
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    // Here --preset is given a file path, where the runs above give a name or the start of one.
    const Outcome swell = run({"--preset", userPresets() + "/s2.kvpreset", "--list-params"});
    EXPECT_NE(swell.out.find("Mode                               Swell"), std::string::npos) << swell.out;

    // Nothing is overwritten, and a name must make a plain file in the folder that shows in a
    // list as it is: each refusal with its own reason.
    struct Refusal {
        std::vector<std::string> args;
        int status;
        const char* message;
    } refusals[] = {
        {{"--save-preset", "Wobbly slap"}, 1, "exists already"},
        {{"in.wav", "out2.wav", "--save-preset", "s2"}, 1, "exists already"},
        {{"--save-preset", "SLAPBACK"}, 1, "the name of a built-in preset"},
        {{"--save-preset", ""}, 2, "--save-preset wants a name"},
        {{"--save-preset", "."}, 2, "--save-preset wants a name"},
        {{"--save-preset", ".."}, 2, "--save-preset wants a name"},
        {{"--save-preset", ".hidden"}, 2, "--save-preset wants a name"},
        {{"--save-preset", "a/b"}, 2, "--save-preset wants a name"},
        {{"--save-preset", "two\nlines"}, 2, "without control characters"},
        {{"--save-preset", "csi \xc2\x9b"}, 2, "without control characters"},
        {{"--save-preset", "caf\xe9"}, 2, "--save-preset wants a name in UTF-8"},
        {{"--save-preset", "-rf"}, 2, "--save-preset wants a name that does not start with '-'"},
        {{"--save-preset", " lead"}, 2, "--save-preset wants a name that does not start with a blank"},
        {{"--save-preset", "trail "}, 2, "--save-preset wants a name that does not end with a blank"},
        {{"--save-preset", std::string(250, 'a')}, 2, "--save-preset wants a name of at most 128 bytes"},
    };
    // Now includes in.wav and out.wav from the render above. The refusal that names out2.wav must
    // not create it, so a bad preset name stops the audio output as well.
    const std::set<std::string> before = files();
    for (const Refusal& r : refusals) {
        // The preset name is the last argument in each row, which makes it a fitting label.
        SCOPED_TRACE(r.args.back());
        const Outcome o = run(r.args);
        EXPECT_EQ(o.status, r.status);
        EXPECT_NE(o.err.find(r.message), std::string::npos) << o.err;
        EXPECT_EQ(files(), before);
    }
    // The first refusal asked to save under this file's name, so its text must be unchanged.
    EXPECT_EQ(slurp(file), text);
    size_t presets = 0;
    // Each regular file adds 1: "Wobbly slap", "plain" and "s2".
    for (const auto& e : std::filesystem::directory_iterator(userPresets())) presets += e.is_regular_file();
    EXPECT_EQ(presets, 3u) << "no temporary file left behind";

    // The longest name a host shows whole: 128 bytes, here 64 characters of two bytes each.
    std::string longest;
    // The limit counts bytes and not characters: 64 times 2 bytes is 128, exactly the most
    // allowed.
    for (int i = 0; i < 64; ++i) longest += "\xC3\xA9";
    const Outcome fits = run({"--save-preset", longest});
    EXPECT_EQ(fits.status, 0) << fits.err;
    EXPECT_EQ(slurp(userPresets() + "/" + longest + ".kvpreset").rfind("# name: " + longest + "\n", 0), 0u);

    // A user preset that does not parse says why when asked for.
    writeText(userPresets() + "/broken.kvpreset", "volume is ten\n");
    const Outcome broken = run({"--preset", "broken", "--list-params"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find("broken.kvpreset: line 1: expected index=value"), std::string::npos) << broken.err;
}
