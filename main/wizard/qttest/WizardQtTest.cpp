// The add-device wizard and the configuration sheet in the Qt view (offscreen): the clicks
// reach the pages, and the buttons follow them; the system printer page's fonts and page
// setup are Qt's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "WizardFixture.h"
#include "uikit/PrintSetup.h"
#include "uikitqt/QtPrintSetup.h"
#include "uikitqt/QtSheetView.h"
#include "wizard/VekaPrp.h"
#include "wizard/VekaPrpAddPrp.h"
#include "wizard/WizardIds.h"

using namespace wizardtest;

namespace {

class WizardQt : public WizardTest {
protected:
    void SetUp() override {
        WizardTest::SetUp();
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);  // never a real display
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
    }
    void TearDown() override {
        m_app.reset();
        WizardTest::TearDown();
    }

private:
    int m_argc = 1;
    char m_name[16] = "wizard_qt_test";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

template <typename T>
T* Control(QDialog& d, int id) {
    return d.findChild<T*>(QString("control-%1").arg(id));
}

// A control of the wizard's page in front, where pages share its id (the system printer page
// and its form-feed twin do).
template <typename T>
T* ControlInFront(QDialog& d, int id) {
    QWidget* page = d.findChild<QStackedWidget*>("pages")->currentWidget();
    return page->findChild<T*>(QString("control-%1").arg(id));
}

QPushButton* Button(QDialog& d, const char* name) {
    return d.findChild<QPushButton*>(name);
}

TEST_F(WizardQt, ANewFileDeviceFromStartToFinish) {
    std::filesystem::create_directories(root / "drive_c");  // the file page's folder
    PutString(kRoot + "\\Service Providers\\ZEL", "Description", "Gateway");
    PutString(kRoot + "\\Routes\\Device 01", "Service Provider", "ZEL");
    wizard::CVekaPrpAddPrp sheet("Trevo Printing Module Properties", 0, "Device 01");
    sheet.GetCompletePage().SetRouteName("Device 01");
    std::vector<int> shown;
    const int result = uikitqt::RunQtSheet(sheet, [&](QDialog& d) {
        auto* pages = d.findChild<QStackedWidget*>("pages");
        auto* next = Button(d, "sheet-next");
        ASSERT_TRUE(pages && next);
        EXPECT_FALSE(Button(d, "sheet-back")->isEnabled());
        auto* type = Control<QComboBox>(d, 1021);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->count(), 17);
        const int file = type->findText("File");
        type->setCurrentIndex(file);
        emit type->activated(file);
        EXPECT_TRUE(Control<QLabel>(d, 1126)->text().startsWith("Select \"File\""));
        next->click();  // no name yet
        EXPECT_EQ(boxes, std::vector<std::string>{"A device name is required."});
        QTest::keyClicks(Control<QLineEdit>(d, 1027), "Journal");
        for (int i = 0; i < 8 && next->isVisible(); ++i) {
            next->click();
            shown.push_back(sheet.ActivePage().TemplateId());
        }
        EXPECT_TRUE(Button(d, "sheet-back")->isEnabled());
        // The route page's list answered for its provider.
        auto* providers = Control<QListWidget>(d, 1116);
        ASSERT_NE(providers, nullptr);
        EXPECT_EQ(providers->currentItem()->text(), "ZEL");
        EXPECT_EQ(Control<QLabel>(d, 1118)->text(), "Gateway");
        Button(d, "sheet-finish")->click();
    });
    EXPECT_EQ(shown, (std::vector<int>{237, 238, 106, 241, 481}));
    EXPECT_EQ(result, uikit::ID_WIZFINISH);
    EXPECT_EQ(support::GetText(kApp + "\\Temp", "Device Type"), "File");
}

// Every text of the page shows whole: a wrapped one as tall as its lines at its width, any
// other as wide as it is.
void ExpectTextsWhole(QWidget& page) {
    for (const QLabel* label : page.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&page) || label->text().isEmpty()) continue;
        SCOPED_TRACE(label->text().toStdString());
        if (label->wordWrap())
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        else
            EXPECT_GE(label->width(), label->sizeHint().width());
    }
}

// Each device type's pages, from the type page to the finish page, for a new device and for
// one opened with Properties (whose type page shows the type's description from the start):
// the wizard keeps one size for every device and every page, each page's texts show whole,
// and the route page lists its four providers without scrolling.
TEST_F(WizardQt, EveryDeviceTypesPagesShowWholeInAWizardOfOneSize) {
    std::filesystem::create_directories(root / "drive_c");
    PutString(kRoot + "\\Routes\\Device 01", "Service Provider", "ZEL");
    for (const char* provider : {"ARLO", "QUIL", "QUIL2", "ZEL"})
        PutString(kRoot + "\\Service Providers\\" + provider, "Description", "A provider");
    PutDeviceManagerPrinter("ATB2 Desk", 2);
    PutDeviceManagerPrinter("TNV Desk", 1);
    const char* const types[] = {wizard::kPrinter,
                                 wizard::kPrinterAtb2,
                                 wizard::kFile,
                                 wizard::kQueue,
                                 wizard::kPassportReader,
                                 wizard::kPrinterTnvKdm,
                                 wizard::kPrinterAtb2Kdm,
                                 wizard::kSystem,
                                 wizard::kPrinterKdm,
                                 wizard::kAsyncMini,
                                 wizard::kInterfaceQueue,
                                 wizard::kPrinterAtb2Airline,
                                 wizard::kNamedPipe,
                                 wizard::kPrinterBagtag,
                                 wizard::kPrinterMitosaScn,
                                 wizard::kPrinterMitosaHardcopy,
                                 wizard::kZeroziro};
    // What a page requires typed before Next (page: field, text): a pipe's name, a file's
    // name, type and size and an interface queue's folder, which the device records below lack.
    const std::multimap<int, std::pair<int, QString>> typed = {
        {wizard::IDD_NAMED_PIPE, {wizard::CVekaPrpNamedPipe::IDC_PIPE_NAME, "Pipe"}},
        {wizard::IDD_FILE_SINGLE, {wizard::CVekaPrpFileSngl::IDC_FILE_NAME, "JOURNAL"}},
        {wizard::IDD_FILE_SINGLE, {wizard::CVekaPrpFileSngl::IDC_FILE_EXT, "TXT"}},
        {wizard::IDD_FILE_SINGLE, {wizard::CVekaPrpFileSngl::IDC_MAX_FILE_SIZE, "100"}},
        {wizard::IDD_INTERFACE_QUEUE, {wizard::CVekaPrpInterfaceQueue::IDC_PATH, "C:\\SPL"}}};
    std::optional<QSize> size;
    for (const bool existing : {false, true}) {
        for (const char* type : types) {
            SCOPED_TRACE(std::string(type) + (existing ? ", Properties" : ", new"));
            if (existing) PutDevice("Device 01", type, "Desk");
            wizard::CVekaPrpAddPrp sheet("Trevo Printing Module Properties", 0, "Device 01");
            sheet.GetCompletePage().SetRouteName("Device 01");
            std::vector<int> shown;
            uikitqt::RunQtSheet(sheet, [&](QDialog& d) {
                auto* pages = d.findChild<QStackedWidget*>("pages");
                auto* next = Button(d, "sheet-next");
                ASSERT_TRUE(pages && next);
                if (!existing) {
                    using Device = wizard::CVekaPrpDevice;
                    auto* choice = Control<QComboBox>(d, Device::IDC_DEVICE_TYPE);
                    choice->setCurrentIndex(choice->findText(type));
                    emit choice->activated(choice->currentIndex());
                    QTest::keyClicks(Control<QLineEdit>(d, Device::IDC_DEVICE_NAME), "Desk");
                }
                for (int i = 0; i < 8; ++i) {
                    const int page = sheet.ActivePage().TemplateId();
                    SCOPED_TRACE(page);
                    shown.push_back(page);
                    QWidget& front = *pages->currentWidget();
                    if (!size) size = d.size();
                    EXPECT_EQ(d.size(), *size) << d.width() << "x" << d.height() << " against "
                                               << size->width() << "x" << size->height();
                    ExpectTextsWhole(front);
                    if (page == wizard::IDD_COMPLETE) {
                        auto* providers =
                            Control<QListWidget>(d, wizard::CVekaPrpComplete::IDC_PROVIDERS);
                        ASSERT_EQ(providers->count(), 4);
                        const QRect room = providers->viewport()->rect();
                        EXPECT_TRUE(room.contains(providers->visualItemRect(providers->item(0))));
                        EXPECT_TRUE(room.contains(providers->visualItemRect(providers->item(3))));
                    }
                    if (page == wizard::IDD_FINISH) break;
                    const auto [first, end] = typed.equal_range(page);
                    for (auto field = first; field != end; ++field)
                        front.findChild<QLineEdit*>(QString("control-%1").arg(field->second.first))
                            ->setText(field->second.second);
                    if (page == wizard::IDD_QUEUE) {
                        auto* queues = Control<QTreeWidget>(d, wizard::CVekaPrpQueue::IDC_QUEUES);
                        queues->setCurrentItem(queues->topLevelItem(0));
                    }
                    next->click();
                }
                Button(d, "sheet-cancel")->click();
            });
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.back(), wizard::IDD_FINISH);
            EXPECT_NE(std::find(shown.begin(), shown.end(), wizard::IDD_COMPLETE), shown.end());
        }
    }
}

// The configuration sheet: the list's rows, Remove after the question, Cancel turned into
// Close.
TEST_F(WizardQt, ConfigurationSheetRemovesADevice) {
    PutDevice("Device 01", "File", "Journal");
    PutDword(kApp, "Devices Selected", 1);
    answers.push_back(1);  // OK
    wizard::CVekaPrp sheet(wizard::CVekaPrp::CaptionId(), 0);
    const int result = uikitqt::RunQtSheet(sheet, [&](QDialog& d) {
        auto* list = Control<QTreeWidget>(d, 1001);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(list->topLevelItem(0)->text(3), "Device 01");
        list->topLevelItem(0)->setSelected(true);
        Control<QPushButton>(d, 1014)->click();
        EXPECT_EQ(list->topLevelItemCount(), 0);
        EXPECT_EQ(Button(d, "sheet-cancel")->text(), "Close");
        Button(d, "sheet-cancel")->click();
    });
    EXPECT_EQ(result, uikit::IDCANCEL);
    EXPECT_FALSE(KeyExists(kApp + "\\Device 01"));
    EXPECT_EQ(support::GetText(kApp, "Devices Selected"), "0");
}

// The configuration sheet opens with the focus on the device list, and Return there presses
// the page's default button, Properties: the wizard runs for the selected device.
TEST_F(WizardQt, ReturnOnTheDeviceListOpensProperties) {
    PutDevice("Device 01", "File", "Journal");
    PutDword(kApp, "Devices Selected", 1);
    std::vector<std::string> wizards;
    uikit::SetModalRunner([&](uikit::IDialogModel& model) {
        if (auto* wizard = dynamic_cast<wizard::CVekaPrpAddPrp*>(&model))
            wizards.push_back(wizard->GetCompletePage().GetRouteName());
        return uikit::IDCANCEL;
    });
    wizard::CVekaPrp sheet(wizard::CVekaPrp::CaptionId(), 0);
    uikitqt::RunQtSheet(sheet, [&](QDialog& d) {
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        auto* list = Control<QTreeWidget>(d, 1001);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), list);
        list->topLevelItem(0)->setSelected(true);
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_FALSE(sheet.Ended());
        d.reject();
    });
    uikit::SetModalRunner(nullptr);
    EXPECT_EQ(wizards, std::vector<std::string>{"Device 01"});
}

// The configuration sheet's texts show as they are written: every title of the device list
// whole in its column, and the general page's two check boxes with their text left of the box.
TEST_F(WizardQt, TheSheetsTextsShowWhole) {
    PutDevice("Device 01", "File", "Journal");
    wizard::CVekaPrp sheet(wizard::CVekaPrp::CaptionId(), 0);
    uikitqt::RunQtSheet(sheet, [&](QDialog& d) {
        auto* list = Control<QTreeWidget>(d, 1001);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->columnCount(), 4);
        for (int i = 0; i < list->columnCount(); ++i)
            EXPECT_GE(list->columnWidth(i), list->header()->sectionSizeHint(i))
                << list->headerItem()->text(i).toStdString();
        d.findChild<QTabWidget*>("pages")->setCurrentIndex(1);
        for (int id : {1045, 1112}) {
            auto* box = Control<QCheckBox>(d, id);
            ASSERT_NE(box, nullptr) << id;
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            const QRect mark =
                box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
            const QRect text =
                box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
            EXPECT_LE(text.right(), mark.left()) << id;
        }
        Button(d, "sheet-cancel")->click();
    });
}

// The general page's trace file is written when the sheet closes straight from its edit,
// by the close box (Escape) as by the Close button; typing turned Cancel into Close.
TEST_F(WizardQt, TheTraceFileIsWrittenWhenTheSheetClosesFromItsEdit) {
    const std::string trace = kRoot + "\\Trace";
    PutString(trace, "Trace File Name", "C:\\BRXAPI.LOG");
    for (const bool escape : {true, false}) {
        wizard::CVekaPrp sheet(wizard::CVekaPrp::CaptionId(), 1);
        const char* typed = escape ? "1" : "2";
        const int result = uikitqt::RunQtSheet(sheet, [&](QDialog& d) {
            auto* edit = Control<QLineEdit>(d, 1058);
            ASSERT_NE(edit, nullptr);
            edit->setFocus();
            edit->end(false);
            QTest::keyClicks(edit, typed);
            EXPECT_EQ(Button(d, "sheet-cancel")->text(), "Close");
            if (escape)
                d.reject();
            else
                Button(d, "sheet-cancel")->click();
        });
        EXPECT_EQ(result, uikit::IDCANCEL);
        EXPECT_EQ(support::GetText(trace, "Trace File Name"),
                  std::string("C:\\BRXAPI.LOG1") + (escape ? "" : "2"));
    }
}

// The system printer page in the Qt view: its fonts are the font database's, and "Page
// Setup..." opens the page setup dialog, whose landscape page the page keeps.
TEST_F(WizardQt, TheSystemPageDrawsFontsAndThePageSetup) {
    uikit::SetFontLister(uikitqt::FontFamiliesQt);
    uikit::SetPageSetupRunner([](uikit::PageSetup& setup) { uikitqt::RunPageSetupQt(setup); });
    wizard::CVekaPrpAddPrp sheet("Trevo Printing Module Properties", 0, "Device 01");
    uikitqt::RunQtSheet(sheet, [&](QDialog& d) {
        auto* type = Control<QComboBox>(d, 1021);
        ASSERT_NE(type, nullptr);
        const int system = type->findText("System");
        type->setCurrentIndex(system);
        emit type->activated(system);
        QTest::keyClicks(Control<QLineEdit>(d, 1027), "Reports");
        Button(d, "sheet-next")->click();
        ASSERT_EQ(sheet.ActivePage().TemplateId(), 478);
        auto* fonts = ControlInFront<QComboBox>(d, 1128);
        ASSERT_NE(fonts, nullptr);
        QStringList shown;
        for (int i = 0; i < fonts->count(); ++i) shown << fonts->itemText(i);
        EXPECT_EQ(shown, QFontDatabase::families());
        EXPECT_EQ(ControlInFront<QComboBox>(d, 1091)->currentText(), "Laser");
        EXPECT_EQ(ControlInFront<QComboBox>(d, 1129)->currentText(), "10");
        QTimer::singleShot(0, [] {
            auto* setup = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(setup, nullptr);
            EXPECT_EQ(setup->objectName(), "page-setup");
            auto* landscape = setup->findChild<QRadioButton*>("landscape");
            ASSERT_NE(landscape, nullptr);
            landscape->click();
            setup->accept();
        });
        ControlInFront<QPushButton>(d, 1127)->click();
        Button(d, "sheet-next")->click();
        EXPECT_EQ(sheet.ActivePage().TemplateId(), 106);
        Button(d, "sheet-cancel")->click();
    });
    EXPECT_EQ(sheet.GetSystemPage().GetOrientation(), uikit::DMORIENT_LANDSCAPE);
    EXPECT_EQ(sheet.GetSystemPage().GetMarginLeft(), 1000u);
    EXPECT_EQ(sheet.GetSystemPage().GetPrinterName(), "Laser");
    uikit::SetFontLister({});
    uikit::SetPageSetupRunner({});
}

}  // namespace
