#include "app/TForm1.h"

#include "app/MessageDialog.h"
#include "app/TApplication.h"
#include "app/TApplicationGridHost.h"
#include "app/TDatabaseSetup.h"
#include "app/TOpenDialog.h"
#include "app/TPrefixRewrite.h"
#include "app/TWalkProgress.h"
#include "grid/TDBGrid.h"
#include "ibclient/dataset/TDataSource.h"
#include "ibclient/ibdataset/TIBDataSet.h"
#include "ibclient/sql/TIBDatabase.h"
#include "ibclient/sql/TIBTransaction.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

namespace {

// The client area the window was designed for.
constexpr int kClientWidth = 471;
constexpr int kClientHeight = 314;

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), TComponent(nullptr)
{
    SetName(QStringLiteral("Form1"));
    CreateComponents();
    ConfigureDatabaseObjects();
    LayOutControls();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::CreateComponents()
{
    auto named = [](auto* component, const char* name) {
        component->SetName(QLatin1String(name));
        return component;
    };
    auto widget = [this](auto* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        w->setParent(this);
        return w;
    };
    DataSource1 = named(new TDataSource(this), "DataSource1");
    // Creating the connection loads the client library; a missing library
    // ends the window's creation here.
    IBDatabase1 = named(new TIBDatabase(this), "IBDatabase1");
    IBTransaction1 = named(new TIBTransaction(this), "IBTransaction1");
    IBDataSet1 = named(new TIBDataSet(this), "IBDataSet1");
    DBGrid1 = widget(new TDBGrid(), "DBGrid1");
    // The grid asks its questions and shows its errors through the program.
    DBGrid1->SetHost(std::make_unique<TApplicationGridHost>());
    Button1 = widget(new QPushButton(), "Button1");
    Edit1 = widget(new QLineEdit(), "Edit1");
    Label1 = widget(new QLabel(), "Label1");
    SpeedButton1 = widget(new QPushButton(), "SpeedButton1");
    SpeedButton2 = widget(new QPushButton(), "SpeedButton2");
    OpenDialog1 = named(new TOpenDialog(this), "OpenDialog1");
    Button2 = widget(new QPushButton(), "Button2");
    Edit2 = widget(new QLineEdit(), "Edit2");
    Edit3 = widget(new QLineEdit(), "Edit3");
}

void TForm1::ConfigureDatabaseObjects()
{
    DataSource1->SetDataSet(IBDataSet1);
    TDatabaseSetup().Configure(*IBDatabase1, *IBTransaction1, *IBDataSet1);
    // Every rewritten row is committed at once.
    FRewrite = std::make_unique<TRewriteCommand>(*IBDataSet1, *IBTransaction1, QStringLiteral("EXTFILE"),
                                                 TRewriteCommand::TCommitPolicy{.RowsPerCommit = 1});
    IBDataSet1->SetAfterPost([this](TDataSet* DataSet) { IBDataSet1AfterPost(DataSet); });
    // A path a stopped rewrite left pending is given up when its save is
    // refused because another program changed the row meanwhile.
    IBDataSet1->SetOnPostError(
        [this](TDataSet* DataSet, EDatabaseError& E, TDataAction&) { FRewrite->PostFailed(*DataSet, E); });
}

void TForm1::LayOutControls()
{
    setWindowTitle(QStringLiteral("VELMORA"));
    setFont(WindowFont());
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    resize(kClientWidth, kClientHeight);

    Label1->setText(QStringLiteral("File Database Pazienti"));
    Label1->setGeometry(8, 8, 105, 13);
    // The caption names the path box for a screen reader. It has no access
    // key, so the label's text and keys stay as they are.
    Label1->setBuddy(Edit1);

    Edit1->setText(QLatin1String(kDefaultPath));
    Edit1->setGeometry(8, 24, 361, 21);

    // The two speed buttons never take the keyboard focus, so pressing them
    // leaves the grid's editor (and its pending text) as it is.
    SpeedButton1->setText(QStringLiteral("..."));
    SpeedButton1->setToolTip(QStringLiteral("Scegli Database"));
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton1->setGeometry(368, 24, 23, 22);

    SpeedButton2->setText(QStringLiteral("Apri Database"));
    SpeedButton2->setFocusPolicy(Qt::NoFocus);
    SpeedButton2->setGeometry(392, 24, 73, 22);

    DBGrid1->SetDataSource(DataSource1);
    DBGrid1->SetTitleFont(font());
    DBGrid1->setGeometry(8, 64, 457, 217);

    // Created hidden; it lies over the lower-right corner of the grid.
    Button1->setText(QStringLiteral("Esegui"));
    Button1->setGeometry(392, 248, 75, 25);
    Button1->setVisible(false);

    Button2->setText(QStringLiteral("Sostituisti stringa"));
    Button2->setGeometry(8, 288, 129, 25);

    Edit2->setText(QStringLiteral("+\\immagini\\"));
    Edit2->setGeometry(160, 288, 121, 21);

    Edit3->setText(QStringLiteral(":immagini:"));
    Edit3->setGeometry(344, 288, 121, 21);

    // Stacking and tab order; the grid holds the focus when the window opens.
    Button1->raise();
    setTabOrder(DBGrid1, Button1);
    setTabOrder(Button1, Edit1);
    setTabOrder(Edit1, Button2);
    setTabOrder(Button2, Edit2);
    setTabOrder(Edit2, Edit3);
    DBGrid1->setFocus();

    // Handlers run as the event loop runs them: an error ends the handler
    // and is shown, and the window goes on.
    auto wire = [this](QPushButton* button, void (TForm1::*handler)()) {
        QObject::connect(button, &QPushButton::clicked, this, [this, button, handler] {
            RunHandler(button, [this, handler] { (this->*handler)(); });
        });
    };
    wire(SpeedButton1, &TForm1::SpeedButton1Click);
    wire(SpeedButton2, &TForm1::SpeedButton2Click);
    wire(Button2, &TForm1::Button2Click);
    wire(Button1, &TForm1::Button1Click);
}

QFont TForm1::WindowFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    // Room a push button leaves around its caption.
    constexpr int buttonMargins = 8;
    for (int pixels = 11; pixels > 7; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        if (metrics.horizontalAdvance(QStringLiteral("File Database Pazienti")) <= 105
            && metrics.horizontalAdvance(QStringLiteral("Apri Database")) + buttonMargins <= 73
            && metrics.horizontalAdvance(QStringLiteral("Sostituisti stringa")) + buttonMargins <= 129
            && metrics.height() <= 13)
            break;
    }
    return font;
}

void TForm1::FormCreate()
{
    FFileName = Edit1->text();
    IBDatabase1->SetDatabaseName(FFileName);
}

QString TForm1::FolderPart(const QString& Path)
{
    for (qsizetype i = Path.size() - 1; i >= 0; --i) {
        const QChar c = Path.at(i);
        if (c == u'/' || c == u'\\' || c == u':')
            return Path.left(i + 1);
    }
    return QString();
}

void TForm1::SpeedButton1Click()
{
    OpenDialog1->SetInitialDir(FolderPart(FFileName));
    if (!OpenDialog1->Execute())
        return;
    IBDatabase1->SetConnected(false);
    IBDataSet1->SetActive(false);
    FFileName = OpenDialog1->FileName();
    Edit1->setText(FFileName);
    IBDatabase1->SetDatabaseName(FFileName);
}

void TForm1::SpeedButton2Click()
{
    IBDatabase1->SetConnected(false);
    IBDatabase1->SetDatabaseName(Edit1->text());
    IBDataSet1->SetActive(false);
    IBDatabase1->SetConnected(true);
    IBDataSet1->SetActive(true);
}

void TForm1::IBDataSet1AfterPost(TDataSet*)
{
    // An operator's edit is committed at once; a rewrite's rows as its
    // commit policy says.
    FRewrite->RowPosted();
}

void TForm1::RewritePaths(const TRewriteWalk::TRule& NewPath)
{
    if (MessageDialog(QLatin1String(kConfirmation), mtInformation, {mbYes, mbNo}, 0) != mrYes)
        return;
    TRewriteCommand::TOutcome outcome;
    {
        // The window stays alive and the walk can be stopped between rows.
        TWalkProgress progress(this, [this] { return FRewrite->CountRows(); });
        outcome = FRewrite->Run(NewPath, [&progress](bool rewritten) { return progress.RowDone(rewritten); });
    }
    if (outcome.Ending)
        return;
    if (outcome.Stopped)
        ShowNotice(StoppedNotice(outcome.Rewritten));
    else
        ShowNotice(QLatin1String(kFinished));
}

QString TForm1::StoppedNotice(qint64 Rewritten)
{
    return QStringLiteral("Conversione interrotta.\nRighe modificate: %1").arg(QLocale::system().toString(Rewritten));
}

void TForm1::Button2Click()
{
    // Both texts are read afresh for every row.
    RewritePaths([this](const QString& path) { return TPrefixRewrite(Edit2->text(), Edit3->text()).NewPath(path); });
}

void TForm1::Button1Click()
{
    RewritePaths([](const QString& path) -> std::optional<QString> {
        const qsizetype at = path.indexOf(QLatin1String("immagini"), 0, Qt::CaseSensitive);
        if (at < 0)
            return std::nullopt;
        return QStringLiteral("+\\") + path.mid(at);
    });
}
