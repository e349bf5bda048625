// Keys as the X server sends them, on an Italian keyboard (setxkbmap it),
// typed with xdotool into the grid on a virtual display: Alt and Meta (the
// Windows key) with a letter are the desktop's keys and type nothing, with
// the editor closed or open; AltGr with è, ò and e types "[", "@" and "€",
// since AltGr only selects a key's third level. The events as Qt received
// them are checked too, since they are what the grid decides on. Runs under
// Xvfb with the X platform plugin (the offscreen platform has no keyboard
// layouts); skipped elsewhere.
#include "GridFixture.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>

namespace {

// Records every key press that reaches the grid or its editor.
class TKeyLog : public QObject {
public:
    struct TKey {
        QString text;
        Qt::KeyboardModifiers modifiers;
    };
    std::vector<TKey> keys;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() != Qt::Key_Alt && key->key() != Qt::Key_Meta && key->key() != Qt::Key_Super_L
                && key->key() != Qt::Key_AltGr && !key->isAutoRepeat() && watched == QApplication::focusWidget())
                keys.push_back({key->text(), key->modifiers()});
        }
        return false;
    }
};

bool RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Sends keys (xdotool's names) and waits until `count` of them have arrived.
void Type(const QStringList& keys, TKeyLog& log, std::size_t count)
{
    const std::size_t before = log.keys.size();
    for (const QString& key : keys)
        ASSERT_TRUE(RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key}));
    for (int i = 0; i < 200 && log.keys.size() < before + count; ++i)
        QTest::qWait(10);
    QTest::qWait(50);
    ASSERT_EQ(log.keys.size(), before + count) << "the keys did not arrive";
}

struct XKeyCase {
    const char* name;
    bool editorFirst;      // F2 opens the editor before the keys
    const char* keys;      // xdotool key names, blank-separated
    const char* arrived;   // the text of each key event as it arrived, blank-separated
    bool altOrMeta;        // Alt or Meta was reported held
    const char* editorText; // nullptr: the editor stays closed
    TDataSetState state;
};

void PrintTo(const XKeyCase& c, std::ostream* os)
{
    *os << c.name;
}

const char* const kPath1 = "+\\immagini\\2003\\p0001.jpg";

const XKeyCase kXKeys[] = {
    {"Alt+F with the editor closed", false, "alt+f", "f", true, nullptr, dsBrowse},
    {"Meta+F with the editor closed", false, "super+f", "f", true, nullptr, dsBrowse},
    {"Alt+X Alt+Y in the open editor", true, "alt+x alt+y", "x y", true, "+\\immagini\\2003\\p0001.jpg", dsBrowse},
    {"AltGr+è types [", false, "ISO_Level3_Shift+egrave", "[", false, "[", dsEdit},
    {"AltGr+ò types @", false, "ISO_Level3_Shift+ograve", "@", false, "@", dsEdit},
    {"AltGr+e types €", false, "ISO_Level3_Shift+e", "€", false, "€", dsEdit},
    {"AltGr+è in the open editor appends [", true, "ISO_Level3_Shift+egrave", "[", false,
     "+\\immagini\\2003\\p0001.jpg[", dsEdit},
};

class GridX11Keys : public ::testing::TestWithParam<XKeyCase> {
protected:
    static void SetUpTestSuite()
    {
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            layoutSet = RunTool(QStringLiteral("setxkbmap"), {QStringLiteral("it")});
    }
    static inline bool layoutSet = false;
};

TEST_P(GridX11Keys, AltAndMetaTypeNothingAndAltGrTypes)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X platform (runs under xvfb-run)";
    ASSERT_TRUE(layoutSet) << "setxkbmap it failed";
    const XKeyCase c = GetParam();
    GridFixture f;
    f.Open();
    f.RunScript(QStringLiteral("End"));
    ASSERT_EQ(f.ColField(), QStringLiteral("EXTFILE"));
    if (c.editorFirst)
        f.RunScript(QStringLiteral("F2"));
    // The layout is read by the window's keyboard once events come.
    QTest::qWait(100);

    TKeyLog log;
    qApp->installEventFilter(&log);
    const QStringList keys = QString::fromUtf8(c.keys).split(u' ');
    const QStringList arrived = QString::fromUtf8(c.arrived).split(u' ');
    Type(keys, log, arrived.size());
    qApp->removeEventFilter(&log);

    for (qsizetype i = 0; i < arrived.size() && i < qsizetype(log.keys.size()); ++i) {
        EXPECT_EQ(log.keys[i].text, arrived[i]) << "key " << i;
        EXPECT_EQ(bool(log.keys[i].modifiers & (Qt::AltModifier | Qt::MetaModifier)), c.altOrMeta) << "key " << i;
    }
    if (c.editorText) {
        ASSERT_TRUE(f.EditorOpen());
        EXPECT_EQ(f.Editor()->text(), QString::fromUtf8(c.editorText));
    } else {
        EXPECT_FALSE(f.EditorOpen());
    }
    EXPECT_EQ(f.ds().State(), c.state);
    EXPECT_EQ(f.grid->BeepCount(), 0);

    // Leaving the row: what was typed is stored, and nothing else.
    f.RunScript(QStringLiteral("Down"));
    const std::map<int, QString> rows = TOtherProgram(f.data.path).Paths();
    const QString stored = c.state == dsEdit ? QString::fromUtf8(c.editorText) : QString::fromLatin1(kPath1);
    EXPECT_EQ(rows.at(1), stored);
    EXPECT_TRUE(f.errors.empty()) << f.errors.front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Keys, GridX11Keys, ::testing::ValuesIn(kXKeys),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name + std::to_string(info.index);
                         });

} // namespace
