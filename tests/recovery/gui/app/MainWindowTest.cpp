/*
 * Runs the real home window over a temporary bundle and checks what its switches, menu actions and
 * configuration do to App(), to the stored settings and to the other windows. Tests drive widgets
 * by their visible text or type, then read the result from App(), the drive list's visibility, the
 * caught URLs or the text of the dialogs answered. App() is shared by the whole process, so the
 * home window of one test must be gone and its start-up objects released before the next is built.
 * Two further tests walk the source tree and the built windows for pictures and help pages that
 * are named but absent.
 */
#include "recovery/gui/app/AboutDlg.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/filesystems/FileSystemTable.h"
#include "recovery/gui/app/LabServiceDialogs.h"
#include "recovery/gui/app/MainWindow.h"
#include "recovery/gui/bootable/QCreateBootable.h"
#include "recovery/gui/drives/DriveListWindow.h"
#include "recovery/gui/image/CreateImage.h"
#include "recovery/gui/lostvolume/SearchLostVolume.h"
#include "recovery/gui/app/CategorySwitch.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/gui/scanfile/LoadScanWindow.h"
#include "recovery/gui/settings/QPreferencesMainWindow.h"
#include "recovery/gui/settings/UpdatePreference.h"
#include "recovery/engine/app/RecoveryProduct.h"
#include "update/UpdateProtocol.h"

#include "GuiTestSupport.h"
#include "NamedPictures.h"
#include "ui/PathText.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QRegularExpression>
#include <QSet>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTextEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// Runs the event loop until the predicate holds or ten seconds have passed. Slides need events to
// progress, so a plain sleep would never see them end.
template <class Predicate>
bool WaitUntil(Predicate done)
{
    // The limit is in milliseconds; it only bounds a failing test, as the loop leaves as soon as
    // the predicate holds.
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asks once more instead of reporting the deadline, so a condition met during the last slice
    // of events still counts.
    return done();
}

} // namespace

// Call it after the home window itself is destroyed. Deleting a null pointer does nothing, so it
// also works when some of the objects were not made, and clearing the pointers makes a second call
// harmless for them.
void ReleaseStartUpObjects()
{
    GlobalApp& app = App();
    delete app.m_pScanResults;
    delete app.m_pDriveListWindow;
    delete app.m_pCreateImage;
    delete app.m_pSearchLostVolume;
    delete app.m_pPreferences;
    delete app.m_pUpdatePreference;
    delete app.m_pCreateBootable;
    app.m_pScanResults = nullptr;
    app.m_pDriveListWindow = nullptr;
    app.m_pCreateImage = nullptr;
    app.m_pSearchLostVolume = nullptr;
    app.m_pPreferences = nullptr;
    app.m_pUpdatePreference = nullptr;
    app.m_pCreateBootable = nullptr;
    // The home window is owned by the test's unique_ptr, so only the pointer to it is cleared
    // here.
    app.m_pMainWindow = nullptr;
    FileSystems::DeleteScanners();
}

namespace {

// The home window over a temporary bundle, with everything it made released
// afterwards, as the process's exit would.
class HomeWindow
{
public:
    // The bundle is set up in the initialiser list, so App() already holds the resources and
    // property list paths when the body builds the window. The window cannot move into that list:
    // it is declared before m_bundle and would be built first, with the paths of an earlier test.
    explicit HomeWindow(const Values& config = {}) : m_bundle(config)
    {
        // Without the version store's file each HomeWindow counts as a first run, whatever earlier
        // tests left behind.
        QFile::remove(OpenVersionStore(RecoveryProduct())->fileName());
        window = std::make_unique<MainWindow>();
    }
    // The window is reset by hand because members are destroyed in reverse order: left alone,
    // m_bundle and its folder would go before the window. In the body the order is window, shared
    // objects, then the bundle.
    ~HomeWindow()
    {
        window.reset();
        ReleaseStartUpObjects();
    }

    // Finds the first child of that exact switch class, at any depth, or null; it suits the kinds
    // of switch the window holds once.
    template <class Switch>
    Switch* Get() const { return window->findChild<Switch*>(); }

    // Compares the whole visible text, and the first match wins. The result is null if no button
    // has that text.
    QPushButton* Button(const QString& text) const
    {
        for (auto* button : window->findChildren<QPushButton*>())
            if (button->text() == text)
                return button;
        return nullptr;
    }
    QPushButton* Next() const { return Button(QStringLiteral("Next")); }

    // Menu texts are compared with their mnemonic marks, so the help entry is found as "&Help
    // Topics..." and not as "Help Topics...".
    QAction* Action(const QString& text) const
    {
        for (auto* action : window->findChildren<QAction*>())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    // The user's click on a switch, and the wait until every slide has ended.
    void Click(CategorySwitch* sw) const
    {
        // The click starts a slide that ends only while events run. Reading the flags without
        // settling first could catch them half way through a chain of switches.
        QTest::mouseClick(sw, Qt::LeftButton);
        Settle();
    }
    // A slide that ends may start another (a switch turning others off): all
    // at rest means none runs and none is about to start.
    void Settle() const
    {
        // Looks at every switch and not just the clicked one, since one click can move several. A
        // slide still running after ten seconds fails the test here.
        EXPECT_TRUE(WaitUntil([this] {
            const auto switches = window->findChildren<CategorySwitch*>();
            return std::none_of(switches.begin(), switches.end(), [](const CategorySwitch* sw) { return sw->IsSliding(); });
        }));
    }

    // Gives access to the property list and the folder while the window is alive, for tests that
    // read back what the window saved.
    const Bundle& bundle() const { return m_bundle; }

    std::unique_ptr<MainWindow> window;

private:
    Bundle m_bundle;
};

// One value for the state of all six switches, so that a test compares them in a single check. The
// order is everything, documents, emails, videos, audios, photos: {0, 1, 1, 1, 1, 0} means that
// only Photos, and with it Everything, is off.
struct Flags {
    int everything, documents, emails, videos, audios, photos;
    bool operator==(const Flags& o) const
    {
        return everything == o.everything && documents == o.documents && emails == o.emails
               && videos == o.videos && audios == o.audios && photos == o.photos;
    }
};

// Reads the flags in App() and not the switches, so a test sees what the rest of the program would
// see. The values are matched to the members of Flags by position: keep both orders the same.
Flags SwitchFlags()
{
    const GlobalApp& a = App();
    return {a.bRecoverEverything, a.bRecoverDocuments, a.bRecoverEmails,
            a.bRecoverVideos, a.bRecoverAudios, a.bRecoverPhotos};
}

// Used by the test library to print a failed comparison: Photos off shows as 011110.
std::ostream& operator<<(std::ostream& out, const Flags& f)
{
    return out << f.everything << f.documents << f.emails << f.videos << f.audios << f.photos;
}

// The flags that Next derives from the switches. The order differs from Flags, with photo before
// video and audio: {0, 1, 0, 1, 0, 1, 1} is documents, email, video and audio without photos.
struct Categories {
    int all, documents, reserved, email, photo, video, audio;
    bool operator==(const Categories& o) const
    {
        return all == o.all && documents == o.documents && reserved == o.reserved && email == o.email
               && photo == o.photo && video == o.video && audio == o.audio;
    }
};

// Filled by position like SwitchFlags, so a member added to Categories needs its flag at the same
// place here.
Categories CategoryFlags()
{
    const GlobalApp& a = App();
    return {a.bAllCategories, a.bDocumentCategory, a.bReservedCategory, a.bEmailCategory,
            a.bPhotoCategory, a.bVideoCategory, a.bAudioCategory};
}

// Prints seven digits in member order; everything chosen shows as 1101111, the third digit being
// the reserved category.
std::ostream& operator<<(std::ostream& out, const Categories& c)
{
    return out << c.all << c.documents << c.reserved << c.email << c.photo << c.video << c.audio;
}

} // namespace

TEST(HomeWindow, StartsWithEverySwitchOnAndMakesTheApplicationWideObjects)
{
    HomeWindow home;
    EXPECT_EQ(SwitchFlags(), (Flags{1, 1, 1, 1, 1, 1}));
    for (auto* sw : home.window->findChildren<CategorySwitch*>())
        EXPECT_EQ(sw->value(), CategorySwitch::kOn);
    // Six is Everything plus the five kinds. Without this count the loop above would also pass on
    // a window with no switches at all.
    EXPECT_EQ(home.window->findChildren<CategorySwitch*>().size(), 6);
    EXPECT_TRUE(home.Next()->isEnabled());
    EXPECT_EQ(home.Next()->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(home.Action(QStringLiteral("Save Scan"))->isEnabled());

    const GlobalApp& app = App();
    EXPECT_EQ(app.m_pMainWindow, home.window.get());
    // The objects have unrelated types, so they are cast to one pointer type to share a list; only
    // their being made is checked.
    for (const void* made : {static_cast<const void*>(app.m_pApfs), static_cast<const void*>(app.m_pNTFileSys),
                             static_cast<const void*>(app.m_pDosPartition), static_cast<const void*>(app.m_pExFAT),
                             static_cast<const void*>(app.m_pMacFileSys)})
        EXPECT_NE(made, nullptr);
    for (const QWidget* window : {static_cast<const QWidget*>(app.m_pScanResults),
                                  static_cast<const QWidget*>(app.m_pDriveListWindow),
                                  static_cast<const QWidget*>(app.m_pCreateImage),
                                  static_cast<const QWidget*>(app.m_pSearchLostVolume),
                                  static_cast<const QWidget*>(app.m_pPreferences),
                                  static_cast<const QWidget*>(app.m_pUpdatePreference),
                                  static_cast<const QWidget*>(app.m_pCreateBootable)}) {
        // Stops the test at a null pointer, which the next line would otherwise follow.
        ASSERT_NE(window, nullptr);
        // The windows are made at start but wait hidden until an action opens them.
        EXPECT_TRUE(window->isHidden());
    }
    EXPECT_TRUE(app.strDefaultBrowser.isEmpty());
    EXPECT_FALSE(app.UserName.isEmpty());

    // The first run writes the version store without an update status.
    const auto versions = OpenVersionStore(RecoveryProduct());
    // The fixture removed the store's file before the window was built, so these values can only
    // come from this start.
    EXPECT_EQ(versions->value("VNo").toString(), QStringLiteral("13.0.0.0"));
    EXPECT_EQ(versions->value("VInfoType").toString(), QStringLiteral("Major"));
    EXPECT_FALSE(versions->contains("VUpdate"));
}

TEST(HomeWindow, EveryStartRecordsTheProgramsVersion)
{
    for (const char* stored : {"", "12.9.0.0"}) {
        // Uses a plain Bundle because HomeWindow deletes the version store in its constructor and
        // would wipe the values planted below.
        Bundle bundle({});
        QFile::remove(OpenVersionStore(RecoveryProduct())->fileName());
        if (*stored) {
            const auto versions = OpenVersionStore(RecoveryProduct());
            versions->setValue("VNo", stored);
            versions->setValue("VInfoType", "Minor");
        }
        auto window = std::make_unique<MainWindow>();
        // The same order as in HomeWindow's destructor: first the window, then the objects it
        // made.
        window.reset();
        ReleaseStartUpObjects();
        const auto versions = OpenVersionStore(RecoveryProduct());
        EXPECT_EQ(versions->value("VNo").toString(), QStringLiteral("13.0.0.0")) << stored;
        EXPECT_EQ(versions->value("VInfoType").toString(), QStringLiteral("Major")) << stored;
    }
}

TEST(HomeWindow, LabButtonFollowsTheConfiguration)
{
    {
        HomeWindow home;
        QPushButton* lab = nullptr;
        // The button shows no text to search for, so it is picked by its tool tip, which is the
        // built-in title while LabTitle is not configured.
        for (auto* button : home.window->findChildren<QPushButton*>())
            if (button->toolTip() == QStringLiteral("Corvane Laboratory Services"))
                lab = button;
        ASSERT_NE(lab, nullptr);
        // The window is never shown in this test, so isVisible() would be false for every child;
        // isHidden() tells whether the button itself was hidden.
        EXPECT_TRUE(lab->isHidden());
    }
    // The block above has ended the first home window by now; two at once would share the pointers
    // in App().
    HomeWindow home({{"LabService", true}, {"LabTitle", "Our lab"}});
    bool shown = false;
    for (auto* button : home.window->findChildren<QPushButton*>())
        if (button->toolTip() == QStringLiteral("Our lab"))
            shown = !button->isHidden();
    // Stays false both when the button is hidden and when no button took the configured title, so
    // one check covers the two settings.
    EXPECT_TRUE(shown);
}

TEST(HomeWindow, SwitchesDriveEachOther)
{
    HomeWindow home;
    // Photos off: Everything follows it off, the other kinds stay on.
    home.Click(home.Get<RecoverPhotosSwitch>());
    EXPECT_EQ(SwitchFlags(), (Flags{0, 1, 1, 1, 1, 0}));
    // Everything was not clicked, so its own position is checked too: the flag could change while
    // the switch stayed on.
    EXPECT_EQ(home.Get<RecoverEverythingSwitch>()->value(), CategorySwitch::kOff);
    EXPECT_TRUE(home.Next()->isEnabled());

    // Photos on again: the last kind missing brings Everything back on.
    home.Click(home.Get<RecoverPhotosSwitch>());
    EXPECT_EQ(SwitchFlags(), (Flags{1, 1, 1, 1, 1, 1}));

    // Everything off takes every kind off and disables Next.
    home.Click(home.Get<RecoverEverythingSwitch>());
    EXPECT_EQ(SwitchFlags(), (Flags{0, 0, 0, 0, 0, 0}));
    // All six must show off as well, including the kinds that were moved by Everything and not by
    // a click.
    for (auto* sw : home.window->findChildren<CategorySwitch*>())
        EXPECT_EQ(sw->value(), CategorySwitch::kOff);
    EXPECT_FALSE(home.Next()->isEnabled());

    // One kind on changes only that kind and Next.
    home.Click(home.Get<RecoverVideosSwitch>());
    EXPECT_EQ(SwitchFlags(), (Flags{0, 0, 0, 1, 0, 0}));
    EXPECT_TRUE(home.Next()->isEnabled());

    // Everything on slides exactly the kinds that were off.
    home.Click(home.Get<RecoverEverythingSwitch>());
    EXPECT_EQ(SwitchFlags(), (Flags{1, 1, 1, 1, 1, 1}));
    for (auto* sw : home.window->findChildren<CategorySwitch*>())
        EXPECT_EQ(sw->value(), CategorySwitch::kOn);
}

// Goes through Next twice, once with everything chosen and once without photos, with a return from
// the drive list in between. The second round shows that the category flags are set afresh and do
// not keep values from the first.
TEST(HomeWindow, NextTurnsTheSwitchesIntoCategoryFlags)
{
    HomeWindow home({{"DeepScanSlider", true}});
    home.window->show();
    // Set beforehand so that the 0 expected after Next proves that Next resets it.
    App().bDeepScanSwitch = 1;
    // The drive list may say that no drive of this machine can be read: the machine's affair.
    SetModalAnswerer([](QDialog& dialog) {
        // Accepts just the one message a machine without readable drives may cause. Another dialog
        // fails the test with its class name, but is still answered so that the test does not
        // hang.
        const auto* text = dialog.findChild<QTextEdit*>();
        EXPECT_TRUE(text && text->toPlainText().contains("No drive can be read")) << dialog.metaObject()->className();
        return int(QDialog::Accepted);
    });

    home.Next()->click();
    // The reserved category stays 0 even when everything is chosen.
    EXPECT_EQ(CategoryFlags(), (Categories{1, 1, 0, 1, 1, 1, 1}));
    EXPECT_TRUE(home.window->isHidden());
    EXPECT_TRUE(App().m_pDriveListWindow->isVisible());
    EXPECT_EQ(App().bDeepScanSwitch, 0);

    // Back on the home page with Photos off: every kind but photos.
    emit App().m_pDriveListWindow->OnGoBack();
    EXPECT_TRUE(home.window->isVisible());
    home.Click(home.Get<RecoverPhotosSwitch>());
    home.Next()->click();
    // One missing kind clears the flag for all categories along with its own.
    EXPECT_EQ(CategoryFlags(), (Categories{0, 1, 0, 1, 0, 1, 1}));
    SetModalAnswerer({});
}

TEST(HomeWindow, NextWithNoKindChosenDoesNothing)
{
    HomeWindow home;
    home.window->show();
    home.Click(home.Get<RecoverEverythingSwitch>());
    // Hidden explicitly, so that the last check can only fail if the slot showed the drive list.
    App().m_pDriveListWindow->hide();
    ASSERT_FALSE(home.Next()->isEnabled());

    // A disabled button ignores clicks; call its slot as a stray signal would.
    QMetaObject::invokeMethod(home.window.get(), "OnNextButtonClicked");
    EXPECT_EQ(CategoryFlags(), (Categories{0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(home.window->isVisible());
    EXPECT_TRUE(App().m_pDriveListWindow->isHidden());
}

TEST(HomeWindow, LinksOpenTheConfiguredPagesAndHelpAsFileLinks)
{
    HomeWindow home({{"KBLink", "https://example.org/kb"}, {"EmailToSupport", "help@example.org"}});
    // Ship writes below App().strResourcesPath, so it has to come after the home window, whose
    // bundle sets that path. An empty page is enough: only its existence matters.
    Bundle::Ship("help/ZUD_URI_ZEDI.htm");
    UrlCatcher urls;
    home.Action(QStringLiteral("View Knowledgebase Articles"))->trigger();
    home.Action(QStringLiteral("Email to Corvane Support"))->trigger();
    home.Action(QStringLiteral("&Help Topics..."))->trigger();
    // Stops here if a link is missing, since the indexes below would run past the end of the list.
    ASSERT_EQ(urls.opened.size(), 3);
    EXPECT_EQ(urls.opened[0], QUrl("https://example.org/kb"));
    // The configuration holds a bare address; the action is expected to add the mailto scheme.
    EXPECT_EQ(urls.opened[1], QUrl("mailto:help@example.org"));
    EXPECT_EQ(urls.opened[2], QUrl::fromLocalFile(App().strResourcesPath + "/help/ZUD_URI_ZEDI.htm"));
}

TEST(HomeWindow, LinksThatCannotBeOpenedSayItAndPageNamesAreHelpPages)
{
    // Three cases: a page that exists, with an anchor; a page that is not shipped; and a
    // knowledgebase link left out of the configuration.
    HomeWindow home({{"ViewSupportLink", "Support.htm#enquiry"}, {"SubmitEnquiryLink", "Gone.htm"}});
    Bundle::Ship("help/Support.htm");
    UrlCatcher urls;
    QStringList messages;
    SetModalAnswerer([&](QDialog& dialog) {
        const auto* text = dialog.findChild<QTextEdit*>();
        // A dialog without a text field adds an empty string, so it still shows in the number of
        // messages.
        messages << (text ? WithoutPathMarks(text->toPlainText()).trimmed() : QString());
        return int(QDialog::Accepted);
    });
    home.Action(QStringLiteral("View Support Section"))->trigger();
    home.Action(QStringLiteral("Submit Enquiry"))->trigger();
    home.Action(QStringLiteral("View Knowledgebase Articles"))->trigger();   // no link set
    SetModalAnswerer({});
    // Only the shipped page is opened. The other two actions each give a message, in the order
    // they were triggered.
    ASSERT_EQ(urls.opened.size(), 1);
    QUrl page = QUrl::fromLocalFile(App().strResourcesPath + "/help/Support.htm");
    // The anchor is set separately because fromLocalFile takes a # as part of the file name and
    // would escape it.
    page.setFragment("enquiry");
    EXPECT_EQ(urls.opened[0], page);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].startsWith("This link could not be opened:")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].endsWith("/help/Gone.htm")) << messages[0].toStdString();
    EXPECT_TRUE(messages[1].endsWith("(none set)")) << messages[1].toStdString();
}

TEST(HomeWindow, AboutIsInTheHelpMenu)
{
    HomeWindow home;
    const QMenuBar* bar = home.window->menuBar();
    QStringList titles;
    const QMenu* help = nullptr;
    for (const QAction* action : bar->actions()) {
        titles << action->text();
        if (action->text() == QStringLiteral("&Help"))
            help = action->menu();
    }
    // An untitled menu would add an empty string to the list and break the comparison.
    EXPECT_EQ(titles, QStringList{"&Help"}) << "no untitled menu";
    ASSERT_TRUE(help);
    EXPECT_EQ(help->actions().last()->text(), QStringLiteral("&About"));
}

TEST(HomeWindow, HelpLinkEscapesAResourcesPathWithSpaces)
{
    HomeWindow home;
    // The path is changed after the window was built, so this also needs the help link to read the
    // path when it is opened. Ship then creates the folders with the space in them.
    App().strResourcesPath = home.bundle().file("Salvora Data/Resources");
    Bundle::Ship("help/User_Interface.htm");
    UrlCatcher urls;
    QMetaObject::invokeMethod(home.window.get(), "OpenHelp");
    ASSERT_EQ(urls.opened.size(), 1);
    // The encoded form must carry %20 for the space, while toLocalFile below has to give back the
    // plain path.
    EXPECT_TRUE(urls.opened[0].toString(QUrl::FullyEncoded).contains("/Salvora%20Data/Resources/help/User_Interface.htm"));
    EXPECT_EQ(urls.opened[0].toLocalFile(), App().strResourcesPath + "/help/User_Interface.htm");
}

// Closes the window twice over: without the setting no dialog may appear, and with it the offer
// must show the configured number. Both ways must end with the window closed.
TEST(HomeWindow, CloseAsksAboutTheLabOnlyWhenConfigured)
{
    {
        HomeWindow home;
        home.window->show();
        int asked = 0;
        // Counts the dialogs and turns each down; the comma expression returns the second value.
        SetModalAnswerer([&asked](QDialog&) { return ++asked, QDialog::Rejected; });
        QMetaObject::invokeMethod(home.window.get(), "OnClose");
        SetModalAnswerer({});
        EXPECT_EQ(asked, 0);
        EXPECT_FALSE(home.window->isVisible());
    }

    HomeWindow home({{"LabConsultation", true}, {"LabConsultationNo", "555-0100"}});
    home.window->show();
    QString offer;
    SetModalAnswerer([&offer](QDialog& dialog) {
        // The cast relies on the lab offer being the only dialog this close can raise.
        auto& consult = static_cast<LabConsultDlg&>(dialog);
        offer = consult.ui.textEdit->toPlainText();
        // Ticking the box before closing is what should turn the offer off for later closes.
        consult.ui.checkBox->setChecked(true);
        consult.ui.CloseButton->click();
        return dialog.result();
    });
    QMetaObject::invokeMethod(home.window.get(), "OnClose");
    SetModalAnswerer({});
    EXPECT_TRUE(offer.contains("For Free Consultation"));
    EXPECT_TRUE(offer.contains("Call Us: 555-0100"));
    // PlistValue reads the property list from disk again, so this sees the saved value and not one
    // held in memory. It was stored as true above.
    EXPECT_FALSE(home.bundle().PlistValue("LabConsultation").toBool());
    EXPECT_FALSE(home.window->isVisible());
}

TEST(AboutBox, LabelsComeFromTheConfiguration)
{
    {
        // The dialog needs no home window, only the paths in App() that Bundle sets.
        Bundle bundle({{"SupportName", "Write to us"}, {"SupportLink", "help@example.org"},
                       {"AboutCopyrightText", "(c) Example"}});
        AboutDlg about;
        EXPECT_EQ(about.ui.SupportBtn->text(), QStringLiteral("Write to us"));
        EXPECT_EQ(about.ui.CopyrightLabel->text(), QStringLiteral("(c) Example"));
        EXPECT_TRUE(about.ui.VersionLabel->text().startsWith(": "));
        EXPECT_TRUE(about.ui.OSLabel->text().startsWith(": "));

        Bundle::Ship("Eula.pdf");
        UrlCatcher urls;
        about.ui.SupportBtn->click();
        about.ui.LicenseButton->click();
        ASSERT_EQ(urls.opened.size(), 2);
        EXPECT_EQ(urls.opened[0], QUrl("mailto:help@example.org"));
        EXPECT_EQ(urls.opened[1], QUrl::fromLocalFile(App().strResourcesPath + "/Eula.pdf"));
    }
    Bundle bundle(Values{{"AboutCopyrightText", ""}});
    AboutDlg about;
    EXPECT_FALSE(about.ui.CopyrightLabel->text().isEmpty());
    EXPECT_TRUE(about.ui.SupportBtn->text().isEmpty());
}

TEST(HomeWindow, OpenersHandOverAndComeBack)
{
    HomeWindow home;
    home.window->show();
    // An explicit size, so that the comparison with the Load Scan window below does not pass by
    // both having a default size.
    home.window->resize(1000, 700);

    // Each Load Scan is a new window, and leaving it brings the home window back.
    QList<LoadScanWindow*> made;
    for (int i = 0; i < 2; ++i) {
        home.Action(QStringLiteral("Load Scan"))->trigger();
        EXPECT_TRUE(home.window->isHidden());
        LoadScanWindow* scans = nullptr;
        // The new window is not stored in App(), so it is looked for among the top-level windows,
        // leaving out those already seen.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* w = qobject_cast<LoadScanWindow*>(top); w && !made.contains(w))
                scans = w;
        ASSERT_NE(scans, nullptr);
        made.append(scans);
        EXPECT_EQ(scans->size(), home.window->size());
        emit scans->OnGoBack();
        EXPECT_TRUE(home.window->isVisible());
    }
    EXPECT_NE(made[0], made[1]);
    // Freed only now: had the first window been deleted earlier, the second could have got the
    // same address and been taken for one already seen.
    qDeleteAll(made);

    // The imaging window is always the one made at start.
    for (int i = 0; i < 2; ++i) {
        home.Action(QStringLiteral("Create Image"))->trigger();
        EXPECT_TRUE(App().m_pCreateImage->isVisible());
        emit App().m_pCreateImage->OnGoBack();
        // The signal brings the home window back; hiding the imaging window here makes the
        // visibility check of the next round mean something.
        App().m_pCreateImage->hide();
        EXPECT_TRUE(home.window->isVisible());
    }
}

// Every picture the sources, the forms and the built windows' style sheets name
// is in the resources: a missing one draws a blank button or no scroll handle.
TEST(Resources, EveryNamedPictureExists)
{
    QStringList missing;
    // A bare file name ("img_Stop.png") is joined to its folder in the code: it must be in one of them.
    const QRegularExpression bare(QStringLiteral(R"re("(img_[A-Za-z0-9_]+\.(?:png|gif))")re"));
    // Folders are dropped, so a bare name counts as present if a picture of that name lies
    // anywhere below :/images.
    QSet<QString> names;
    for (QDirIterator it(QStringLiteral(":/images"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        names.insert(QFileInfo(it.next()).fileName());
    ASSERT_FALSE(names.isEmpty()) << "no pictures in the resources";

    int files = 0;
    const QString repairForms = QStringLiteral(SALVORA_SOURCE_DIR "/resources/forms/repair/");
    for (const char* folder : {"recovery", "resources/forms", "update"}) {
        QDirIterator it(QStringLiteral(SALVORA_SOURCE_DIR "/") + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // The repair program's forms name its own pictures.
            if (it.next().startsWith(repairForms))
                continue;
            QFile source(it.filePath());
            ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << source.fileName().toStdString();
            ++files;
            const QString text = QString::fromUtf8(source.readAll());
            missing << MissingNamedPictures(text, source.fileName());
            for (auto m = bare.globalMatch(text); m.hasNext();) {
                const QString named = m.next().captured(1);
                // The report adds the source's file name, as in "img_Stop.png (Some.cpp)", to show
                // where the name is used.
                if (!names.contains(named))
                    missing << named + QStringLiteral(" (") + QFileInfo(source.fileName()).fileName() + QLatin1Char(')');
            }
        }
    }
    // Guards against a wrong source folder, with which the walk would find nothing to complain
    // about and pass.
    EXPECT_GT(files, 100) << "the sources were not found under " SALVORA_SOURCE_DIR;

    // Names put together at run time: read them from the style sheets of every window.
    HomeWindow home;
    // The home window's start also builds the other windows, and allWidgets includes hidden ones,
    // so their style sheets can be read without showing them.
    QStringList sheets{App().strScrollBarStyle};
    for (const QWidget* w : QApplication::allWidgets())
        sheets << w->styleSheet();
    const QRegularExpression url(QStringLiteral(R"re(url\(([^)]+)\))re"));
    int urls = 0;
    for (const QString& sheet : sheets)
        for (auto m = url.globalMatch(sheet); m.hasNext();) {
            // Takes the text between the brackets: "url( :/images/a.png )" gives ":/images/a.png",
            // which QFile::exists looks up in the resources.
            const QString named = m.next().captured(1).trimmed();
            ++urls;
            if (!QFile::exists(named))
                missing << named;
        }
    EXPECT_GT(urls, 50);
    // Many widgets can share one style sheet; each absent picture is reported once.
    missing.removeDuplicates();
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
}

// Every help page the code or the default configuration names, and every page and
// anchor those pages link to, is in the bundle's help folder.
TEST(Resources, EveryHelpPageAndLinkExists)
{
    const QString help = QStringLiteral(SALVORA_SOURCE_DIR "/resources/help/");
    // Two forms are recognised: a quoted page name in the code, caught in group 1, and a string
    // element of the property list, caught in group 2. An anchor after # is kept with the name.
    const QRegularExpression named(QStringLiteral(R"re("([A-Za-z0-9_]+\.htm(?:#[A-Za-z0-9_-]+)?)"|<string>([A-Za-z0-9_]+\.htm(?:#[A-Za-z0-9_-]+)?)</string>)re"));
    const QRegularExpression href(QStringLiteral(R"re(href="([^"]+)")re"));
    QStringList links;
    QStringList sources{QStringLiteral(SALVORA_SOURCE_DIR "/resources/Salvora.plist")};
    // The shared window parts name the pages both programs open.
    for (const char* folder : {SALVORA_SOURCE_DIR "/recovery", SALVORA_SOURCE_DIR "/ui"})
        for (QDirIterator it(QString::fromUtf8(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            sources << it.next();
    for (const QString& source : sources)
        for (auto m = named.globalMatch(QString::fromUtf8(ExistingFileContents(source))); m.hasNext();) {
            const auto match = m.next();
            // Only one of the groups is filled per match and the other is empty, so joining them
            // gives the name. The entry becomes "Support.htm#enquiry (Some.cpp)".
            links << match.captured(1) + match.captured(2) + QStringLiteral(" (") + QFileInfo(source).fileName() + ')';
        }
    // The code names these; a walk that found fewer missed the sources.
    for (const char* page : {"Load_Image.htm", "Create_Image.htm", "How_to_Boot_from_USB_Drive.htm", "Support.htm#enquiry"})
        EXPECT_TRUE(std::any_of(links.begin(), links.end(), [&](const QString& l) { return l.startsWith(page); })) << page;

    QStringList missing;
    QSet<QString> walked;
    // Works the list off from the front while pages add their own links at the end. It ends
    // because the links of a page are added only the first time the page is reached.
    while (!links.isEmpty()) {
        const QString link = links.takeFirst();
        // Undoes the entry: up to the space is the target, before the # the page, after it the
        // anchor. "Support.htm#enquiry (Some.cpp)" gives "Support.htm" and "enquiry"; without a #
        // the anchor is empty.
        const QString target = link.section(QLatin1Char(' '), 0, 0);
        const QString page = target.section(QLatin1Char('#'), 0, 0);
        const QString anchor = target.section(QLatin1Char('#'), 1);
        const QByteArray text = FileContents(help + page);
        // An empty page counts as missing, and an anchor must appear in the page as a
        // double-quoted id.
        if (text.isEmpty() || (!anchor.isEmpty() && !text.contains("id=\"" + anchor.toUtf8() + '"'))) {
            missing << link;
            continue;
        }
        // Comes after the anchor check on purpose: a second link to a known page may name another
        // anchor, which has to be checked too.
        if (walked.contains(page))
            continue;
        walked.insert(page);
        for (auto m = href.globalMatch(QString::fromUtf8(text)); m.hasNext();) {
            const QString to = m.next().captured(1);
            // Links with a colon carry a scheme, such as mailto:, and lead out of the help folder.
            if (!to.contains(QLatin1Char(':')))
                links << to + QStringLiteral(" (") + page + ')';
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
    // Every page in the folder is reached from the code or another page.
    for (const QString& page : QDir(help).entryList({QStringLiteral("*.htm")}, QDir::Files))
        EXPECT_TRUE(walked.contains(page)) << page.toStdString() << " is linked from nowhere";
}
