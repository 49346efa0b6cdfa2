// How a preset list rebuild grows with the number of user presets (listing and titles alone,
// and the real dialog's rebuild), what reading the description of a large preset costs, and how
// long Edit… takes to bring up the preset editor, on a built-in preset and on hostile files.
//
//   build/bin/bench_presets                    (runs offscreen unless QT_QPA_PLATFORM is set)
//   build/bin/bench_presets --benchmark_filter=Rebuild
#include "companion/PresetEditor.h"
#include "dialog/SaveOrlixEx.h"
#include "presets/CCommonMethod.h"
#include "presets/PresetCatalogue.h"
#include "presets/PresetSettingsData.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <set>

using platform::Path;

namespace {

Path scratch()
{
    static QTemporaryDir dir;
    return platform::fromDisplay(dir.path());
}

void writeFile(const Path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Points the user data folder at one holding `count` user presets, a tenth of them in
// sub-folders as people sort them, plus some files that are no presets. Made once per count.
void useUserPresets(int count)
{
    static std::set<int> made;
    const Path dataHome = scratch() + "/data-" + std::to_string(count);
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    if (!made.insert(count).second)
        return;
    const Path dir = CCommonMethod::GetEditXmlDirectory();
    for (int folder = 0; folder < 10; ++folder)
        static_cast<void>(
            platform::createDirectoryWithIntermediates(dir + "/Folder " + std::to_string(folder)));
    for (int i = 0; i < count; ++i) {
        const std::string name = "Preset " + std::to_string(i);
        const Path below = i % 10 == 0 ? "/Folder " + std::to_string(i / 10 % 10) + "/" : "/";
        writeFile(dir + below + name + ".xml",
                  "<PresetSettings><Description Desc=\"" + name + "\"/></PresetSettings>");
        if (i % 50 == 0)
            writeFile(dir + below + name + ".xml.bak", "old");
    }
}

void BM_CatalogueRebuild(benchmark::State& state)
{
    useUserPresets(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<Path> paths;
        CCommonMethod::GetXmlDirAllFilePath(&paths);
        QStringList titles = presets::CatalogueTitles(paths);
        benchmark::DoNotOptimize(titles);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CatalogueRebuild)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_DialogRebuild(benchmark::State& state)
{
    useUserPresets(static_cast<int>(state.range(0)));
    SaveOrlixEx dialog;
    dialog.setUp();
    for (auto _ : state) {
        dialog.UpdateDefSettingsBox();
        benchmark::DoNotOptimize(dialog.presetList()->count());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DialogRebuild)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// A 10 MB preset: its description first, then settings enough to fill it.
Path largePreset()
{
    static const Path path = [] {
        const Path p = scratch() + "/Large.xml";
        std::string content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PresetSettings>\n"
                              "  <Description Desc=\"A preset with very many settings.\"/>\n";
        for (int i = 0; content.size() < 10'000'000; ++i)
            content += "  <Setting Name=\"Key " + std::to_string(i) +
                       "\" Value=\"some value of a setting\" Kind=\"text\"/>\n";
        content += "</PresetSettings>\n";
        writeFile(p, content);
        return p;
    }();
    return path;
}

void BM_DescriptionOfLargePreset(benchmark::State& state)
{
    const Path path = largePreset();
    for (auto _ : state) {
        PresetSettingsData data;
        data.InitData();
        data.ParseFile(path);
        benchmark::DoNotOptimize(data.description());
    }
    state.SetBytesProcessed(state.iterations() * 10'000'000);
}
BENCHMARK(BM_DescriptionOfLargePreset)->Unit(benchmark::kMillisecond);

// Hostile preset files, one of each, in a user preset folder of their own. "list" rebuilds the
// real dialog's preset list with the file in it; "show" selects it, which reads it and puts its
// description in the label. Nothing may stall the dialog more than 100 ms.
enum Hostile
{
    k60MB,
    k3MillionRefs,
    kBillionLaughs,
    kDeepNesting,
    kLongAttribute,
    kRefsJustUnder1MiB,
    kRefsAtTheLimit,
    kHostileKinds
};
const char* const kHostileNames[] = {"60 MB",
                                     "3 million entity refs",
                                     "billion laughs",
                                     "deep nesting (1 MiB)",
                                     "long attribute",
                                     "entity refs, just under 1 MiB",
                                     "entity refs, as many as allowed"};

std::string hostileContent(int kind)
{
    switch (kind) {
    case k60MB:
        return "<P><Description Desc=\"big\"/>" + std::string(60'000'000, ' ') + "</P>";
    case k3MillionRefs: {
        std::string refs;
        for (int i = 0; i < 3'000'000; ++i)
            refs += "&x;";
        return "<!DOCTYPE P [<!ENTITY x \"x\">]><P><Description Desc=\"" + refs + "\"/></P>";
    }
    case kBillionLaughs: {
        std::string dtd = "<!DOCTYPE P [<!ENTITY l0 \"lol\">";
        for (int i = 1; i <= 9; ++i) {
            dtd += "<!ENTITY l" + std::to_string(i) + " \"";
            for (int k = 0; k < 10; ++k)
                dtd += "&l" + std::to_string(i - 1) + ";";
            dtd += "\">";
        }
        return dtd + "]><P><Description Desc=\"&l9;\"/><t>&l9;</t></P>";
    }
    case kDeepNesting: {
        std::string open, close;
        for (int i = 0; i < 140'000; ++i) {
            open += "<a>";
            close += "</a>";
        }
        return open + "<Description Desc=\"deep\"/>" + close;
    }
    case kLongAttribute:
        return "<P><Description Desc=\"" + std::string(1'000'000, 'w') + "\"/></P>";
    case kRefsJustUnder1MiB: {
        std::string refs;
        while (refs.size() < 1'040'000)
            refs += "&x;";
        return "<!DOCTYPE P [<!ENTITY x \"\">]><P><Description Desc=\"" + refs + "\"/></P>";
    }
    case kRefsAtTheLimit: {
        // The most a preset may have, each to an entity that itself holds nine more.
        std::string refs;
        for (std::size_t i = 0; i < PresetSettingsData::kMaxEntityReferences - 10; ++i)
            refs += "&x;";
        return "<!DOCTYPE P [<!ENTITY y \"y\"><!ENTITY x \"&y;&y;&y;&y;&y;&y;&y;&y;&y;\">]>"
               "<P><Description Desc=\"" +
               refs + "\"/></P>";
    }
    }
    return {};
}

void useHostilePreset(int kind)
{
    const Path dataHome = scratch() + "/hostile-" + std::to_string(kind);
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    const Path dir = CCommonMethod::GetEditXmlDirectory();
    const Path file = dir + "/Hostile.xml";
    if (!platform::fileExistsAtPath(file))
        writeFile(file, hostileContent(kind));
}

void BM_HostileList(benchmark::State& state)
{
    useHostilePreset(static_cast<int>(state.range(0)));
    state.SetLabel(kHostileNames[state.range(0)]);
    SaveOrlixEx dialog;
    dialog.setUp();
    for (auto _ : state) {
        dialog.UpdateDefSettingsBox();
        benchmark::DoNotOptimize(dialog.presetList()->count());
    }
}
BENCHMARK(BM_HostileList)->DenseRange(0, kHostileKinds - 1)->Unit(benchmark::kMillisecond);

void BM_HostileShow(benchmark::State& state)
{
    useHostilePreset(static_cast<int>(state.range(0)));
    state.SetLabel(kHostileNames[state.range(0)]);
    SaveOrlixEx dialog;
    dialog.setUp();
    const int index = dialog.presetList()->findText(QStringLiteral("Hostile"));
    if (index < 0) {
        state.SkipWithError("the hostile preset is not listed");
        return;
    }
    for (auto _ : state) {
        dialog.presetList()->setCurrentIndex(index);
        dialog.DefaultSettingsSelected();
        benchmark::DoNotOptimize(dialog.descriptionLabel()->text());
    }
}
BENCHMARK(BM_HostileShow)->DenseRange(0, kHostileKinds - 1)->Unit(benchmark::kMillisecond);

// The editor as Edit… makes it: the preset read, every control filled and the window laid out.
// Argument -1 opens the built-in "Standard" (a copy); the others a hostile user preset.
void BM_EditorOpen(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    QString name = QStringLiteral("Standard");
    if (kind >= 0) {
        useHostilePreset(kind);
        name = QStringLiteral("Hostile");
    }
    state.SetLabel(kind >= 0 ? kHostileNames[kind] : "Standard");
    for (auto _ : state) {
        companion::PresetEditor editor(name);
        editor.ensurePolished();
        benchmark::DoNotOptimize(editor.sizeHint());
    }
}
BENCHMARK(BM_EditorOpen)->DenseRange(-1, kHostileKinds - 1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The dialog remembers choices; keep them away from the user's own.
    ::setenv("XDG_CONFIG_HOME", (scratch() + "/config").c_str(), 1);
    QApplication app(argc, argv);
    // The hostile files are meant to be refused; their log lines are not the point here.
    platform::setLogSinkForTesting([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
