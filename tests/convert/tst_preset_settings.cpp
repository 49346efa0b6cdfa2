// The typed preset model: every built-in preset reads, a preset with only a description is the
// "Standard" preset, values out of range are refused with the preset and attribute named, and
// what is written reads back the same.
#include "presets/PresetDocument.h"
#include "presets/PresetSettings.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

using namespace presets;
using testsupport::Sandbox;

// Reads preset files with ReadPresetSettings and checks the typed PresetSettings that comes back,
// or the failure in its place. The built-in presets are taken from the source tree under
// SAOP_SOURCE_DIR, so a change to those XML files or to the model's defaults shows up here, while
// the other inputs are small files written to a Sandbox. The last test goes the other way: it
// changes settings through the Attributes() table, writes them with a PresetDocument and reads
// that file back. The tests share no state, so they can run in any order.
class PresetSettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void builtInPresetsRead_data()
    {
        QTest::addColumn<QString>("name");
        // Each string is the row's tag and also the file name without its extension, so it has to
        // match the XML file in resources/presets exactly, spaces included.
        for (const char* name :
             {"Standard", "High Quality Print", "PDF-A-1b", "Smallest File Size", "USPTO"})
            QTest::newRow(name) << QString::fromUtf8(name);
    }
    void builtInPresetsRead()
    {
        QFETCH(QString, name);
        const auto r = ReadPresetSettings(std::string(SAOP_SOURCE_DIR) + "/resources/presets/" +
                                          name.toStdString() + ".xml");
        QVERIFY2(r, qPrintable(platform::loggedText(r.failure())));
        QVERIFY(!r->description.empty());
    }

    void builtInValuesReachTheModel()
    {
        const std::string dir = std::string(SAOP_SOURCE_DIR) + "/resources/presets/";
        // One or two values that set each preset apart are enough here: they show that text from
        // the XML lands in the right field with the right type.
        const PresetSettings pdfa = *ReadPresetSettings(dir + "PDF-A-1b.xml");
        QCOMPARE(pdfa.pdfaPart(), 1);
        QCOMPARE(pdfa.general.compatibility, std::string("1.4"));
        QCOMPARE(pdfa.color.outputIntent, std::string("sRGB IEC61966-2.1"));
        const PresetSettings small = *ReadPresetSettings(dir + "Smallest File Size.xml");
        QCOMPARE(small.images.colorResolution, 100);
        QCOMPARE(small.images.quality, std::string("low"));
        QVERIFY(!small.fonts.embedAll);
        const PresetSettings uspto = *ReadPresetSettings(dir + "USPTO.xml");
        QCOMPARE(uspto.general.pageSize, std::string("letter"));
        QVERIFY(!uspto.fonts.subset);
        QVERIFY(!uspto.general.objectCompression);
    }

    // A user preset that carries only a description converts like "Standard".
    void descriptionOnlyIsStandard()
    {
        // The Unknown element is there on purpose: an element the model has no place for must not
        // make the read fail or change a setting.
        Sandbox box;
        const std::string path = box.makeFile(
            "Mine.xml", "<?xml version=\"1.0\"?><PresetSettings Version=\"1\">"
                        "<Description Desc=\"Just mine\"/><Unknown Foo=\"1\"/></PresetSettings>");
        auto mine = ReadPresetSettings(path);
        QVERIFY(mine);
        QCOMPARE(mine->description, std::string("Just mine"));
        const auto standard =
            ReadPresetSettings(std::string(SAOP_SOURCE_DIR) + "/resources/presets/Standard.xml");
        // Equality covers the description too, so it is made the same first; what is left to
        // differ is the settings.
        mine->description = standard->description;
        QVERIFY(*mine == *standard);
        // Ties the defaults in the code to Standard.xml: a default changed in one place and not in
        // the other fails here.
        QVERIFY(PresetSettings{} == [&] {
            PresetSettings s = *standard;
            s.description.clear();
            return s;
        }());
    }

    void outOfRange_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<QString>("value");
        // Each row becomes a file with one element and one attribute, such as <Images
        // ColorResolution="100000"/>, so the refusal can only come from that value.
        QTest::newRow("resolution too high") << "Images"
                                             << "ColorResolution"
                                             << "100000";
        QTest::newRow("resolution negative") << "Images"
                                             << "GrayResolution"
                                             << "-5";
        // Starts with a valid number, so a parser that stops at the first letter would wrongly
        // take it as 300.
        QTest::newRow("resolution not a number") << "Images"
                                                 << "MonoResolution"
                                                 << "300dpi";
        QTest::newRow("percent above 100") << "Fonts"
                                           << "SubsetBelowPercent"
                                           << "101";
        QTest::newRow("boolean yes") << "Fonts"
                                     << "EmbedAll"
                                     << "yes";
        QTest::newRow("unknown version") << "General"
                                         << "Compatibility"
                                         << "2.0";
        QTest::newRow("unknown standard") << "Standards"
                                          << "Conformance"
                                          << "PDF/X-4";
        // An attribute that is present but empty is an error, unlike one that is left out, which
        // keeps its default.
        QTest::newRow("empty quality") << "Images"
                                       << "Quality"
                                       << "";
    }
    void outOfRange()
    {
        QFETCH(QString, element);
        QFETCH(QString, attribute);
        QFETCH(QString, value);
        Sandbox box;
        const std::string path =
            box.makeFile("Broken one.xml", "<PresetSettings><" + element.toStdString() + " " +
                                               attribute.toStdString() + "=\"" +
                                               value.toStdString() + "\"/></PresetSettings>");
        const auto r = ReadPresetSettings(path);
        QVERIFY(!r);
        QVERIFY(!r.failure().pattern.empty());
        // The order of the arguments is part of the contract: preset name without folder and
        // extension, then element/attribute, then the value as written, for example "Broken one",
        // "Fonts/EmbedAll", "yes".
        QCOMPARE(r.failure().args.at(0), std::string("Broken one"));
        QCOMPARE(r.failure().args.at(1), QString(element + "/" + attribute).toStdString());
        QCOMPARE(r.failure().args.at(2), value.toStdString());
    }

    void notAPresetIsAnError()
    {
        Sandbox box;
        const auto r = ReadPresetSettings(box.makeFile("x.xml", "<other/>"));
        QVERIFY(!r);
        // With no attribute to blame, the preset's name is the only argument.
        QCOMPARE(r.failure().args, std::vector<std::string>{"x"});
        QVERIFY(!ReadPresetSettings(box.root() + "/missing.xml"));
    }

    // What the preset editor will write reads back as the same settings, every attribute of
    // the table included.
    void writtenReadsBack()
    {
        Sandbox box;
        PresetSettings s;
        // Characters that XML must escape. The line break matters most: a parser turns a raw one
        // inside an attribute into a space, so it survives only when written as a character
        // reference.
        s.description = "Quotes \" & <angles> and\nlines";
        for (const AttributeRule& rule : Attributes()) {
            std::string v;
            switch (rule.type) {
            case AttributeType::Boolean:
                // Flipping the current value guarantees a difference from the default, so a
                // boolean lost on the way to the file cannot pass unnoticed.
                v = AttributeValue(s, rule) == "true" ? "false" : "true";
                break;
            case AttributeType::Integer:
                // The maximum itself has to be accepted, which makes the upper bound inclusive.
                v = std::to_string(rule.maximum);
                break;
            case AttributeType::Choice:
                v = rule.choices.back();
                break;
            }
            QVERIFY2(SetAttributeValue(s, rule, v), rule.name);
            QCOMPARE(AttributeValue(s, rule), v);
        }
        const std::string before = AttributeValue(s, Attributes().front());
        // A refused value must leave the old one in place. This relies on the first rule of the
        // table being one that does not accept 9.9.
        QVERIFY(!SetAttributeValue(s, Attributes().front(), "9.9"));
        QCOMPARE(AttributeValue(s, Attributes().front()), before);

        const std::string path = box.root() + "/written.xml";
        // Starts from an empty document, so whatever is read back was put there by the calls
        // below.
        PresetDocument written;
        written.setDescription(s.description);
        for (const AttributeRule& rule : Attributes())
            QVERIFY2(written.setValue(rule, AttributeValue(s, rule)), rule.name);
        QVERIFY(written.write(path));
        const auto r = ReadPresetSettings(path);
        QVERIFY(r);
        QVERIFY(*r == s);
    }
};

QTEST_MAIN(PresetSettingsTest)
#include "tst_preset_settings.moc"
