// routeshot OUTDIR PROVIDER...: shows the add-device wizard's route page with the Qt view on the
// display it is given, for a device whose route holds an ARLO route's values, with the providers
// the install step registers (those whose modules are built), and saves a picture of the page
// with the QUIL2 provider chosen, OUTDIR/route-page.png. Then for each
// PROVIDER ("ARLO", "ZEL", "QUIL") presses "Configure Connection...": the page loads the
// provider's module from the plug-in folder, whose route dialog the Qt view shows; the tool
// saves a picture of it as the display shows it, OUTDIR/route-dialog-<provider>.png (the name
// in lower case), and cancels it. Status 1 when a dialog did not appear (what the page told the
// operator instead is printed) or showed a field's name otherwise than as a label beside it. Meant
// for a machine root of its own ($TREVO_HOME) on a virtual display of its own.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/OperatorQuestion.h"
#include "platform/StoreBatch.h"
#include "registrar/ServiceProviders.h"
#include "res/VekaStringTable.h"
#include "uikit/Dialog.h"
#include "uikitqt/QtDialogView.h"
#include "uikitqt/QtSheetView.h"
#include "wizard/VekaPrpAddPrp.h"

namespace {

const std::string kCommon = "Software\\The TREVO Group\\Common TREVO API";
constexpr int kRoutePage = 12;  // the route page's place among the wizard's pages
constexpr int kProviders = 1116;
constexpr int kConfigure = 1117;

void PutString(platform::StoreBatch& batch, const std::string& path, const char* name,
               const std::string& value) {
    batch.CreateKey(path);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(value.c_str());
    batch.SetValue(path, name, platform::REG_SZ, std::span(bytes, value.size() + 1));
}

// The providers as the install step registers them, and the device's route as an ARLO route
// that was configured before. False, with the store's error told, when the store refuses them.
bool PrepareMachine() {
    std::vector<std::string> registered;
    if (const platform::LONG rc = registrar::RegisterServiceProviders(&registered);
        rc != platform::ERROR_SUCCESS) {
        std::fprintf(stderr, "routeshot: the store refused the providers (error %ld)\n",
                     static_cast<long>(rc));
        return false;
    }
    platform::StoreBatch batch;
    const std::string route = kCommon + "\\Routes\\Device 01";
    PutString(batch, route, "Service Provider", "ARLO");
    PutString(batch, route, "LNIATA", "1A2B01");
    PutString(batch, route, "Load Balancer Name", "arlo-lb1.trevo.local");
    PutString(batch, route, "Load Balancer Fallback Name", "arlo-lb2.trevo.local");
    PutString(batch, route, "Server IP Address", "10.20.30.40");
    PutString(batch, route, "Remote IP Address", "quil-host.trevo.local");
    PutString(batch, route, "Trace File Name", "C:\\BRXAPI.LOG");
    if (const platform::LONG rc = batch.Apply(); rc != platform::ERROR_SUCCESS) {
        std::fprintf(stderr, "routeshot: the store refused the machine's keys (error %ld)\n",
                     static_cast<long>(rc));
        return false;
    }
    return true;
}

// Whether each field that has a name shows it as a label of its own beside it (its buddy),
// none of them as a hint inside the field.
bool LabelsBesideFields(const QDialog& dialog) {
    int labels = 0;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (!label->objectName().startsWith("caption-")) continue;
        const QWidget* field = label->buddy();
        if (field == nullptr || !label->isVisible() ||
            label->mapTo(&dialog, QPoint(label->width(), 0)).x() >
                field->mapTo(&dialog, QPoint(0, 0)).x())
            return false;
        ++labels;
    }
    for (const QLineEdit* edit : dialog.findChildren<QLineEdit*>())
        if (!edit->placeholderText().isEmpty()) return false;
    return labels > 0;
}

bool Shoot(QDialog& dialog, const std::filesystem::path& file) {
    if (!QTest::qWaitForWindowExposed(&dialog)) return false;
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QScreen* screen = dialog.screen();
    const QPixmap picture = screen ? screen->grabWindow(dialog.winId()) : QPixmap();
    return !picture.isNull() && picture.save(QString::fromStdString(file.string()), "PNG");
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: routeshot OUTDIR PROVIDER...\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const std::vector<std::string> wanted(argv + 2, argv + argc);
    QApplication app(argc, argv);
    res::RegisterVekaStrings();
    if (!PrepareMachine()) return 1;
    std::error_code ec;
    std::filesystem::create_directories(out, ec);

    // What the page tells the operator (a module that cannot be loaded, say) is printed.
    core::SetOperatorSink([](const std::string& text, const std::string&, std::uint32_t) {
        std::fprintf(stderr, "routeshot: the page says: %s\n", text.c_str());
        return core::IDCANCEL;
    });
    std::string provider;
    int saved = 0;
    bool mislaid = false;
    // The provider's dialog, run through the program's modal runner as the module asks.
    uikit::SetModalRunner([&](uikit::IDialogModel& model) {
        return uikitqt::RunQtModal(model, [&](QDialog& dialog) {
            if (Shoot(dialog, out / ("route-dialog-" + Lower(provider) + ".png"))) ++saved;
            if (!LabelsBesideFields(dialog)) {
                std::fprintf(stderr, "routeshot: %s's fields do not show their names beside them\n",
                             provider.c_str());
                mislaid = true;
            }
            dialog.reject();
        });
    });

    wizard::CVekaPrpAddPrp sheet("Trevo Printing Module Properties", kRoutePage, "Device 01");
    sheet.GetCompletePage().SetRouteName("Device 01");
    bool failed = false;
    uikitqt::RunQtSheet(sheet, [&](QDialog& dialog) {
        auto* list = dialog.findChild<QListWidget*>(QString("control-%1").arg(kProviders));
        auto* configure = dialog.findChild<QPushButton*>(QString("control-%1").arg(kConfigure));
        if (!QTest::qWaitForWindowExposed(&dialog) || !list || !configure) {
            failed = true;
            dialog.reject();
            return;
        }
        // The page itself, with the provider that only the install step's registration offers.
        if (const auto quil2 = list->findItems("QUIL2", Qt::MatchExactly); !quil2.isEmpty()) {
            list->setCurrentItem(quil2.front());
            if (!Shoot(dialog, out / "route-page.png")) failed = true;
        } else {
            std::fprintf(stderr, "routeshot: the page lists no provider QUIL2\n");
            failed = true;
        }
        for (const std::string& name : wanted) {
            provider = name;
            const auto found = list->findItems(QString::fromStdString(name), Qt::MatchExactly);
            if (found.isEmpty()) {
                std::fprintf(stderr, "routeshot: the page lists no provider %s\n", name.c_str());
                failed = true;
                continue;
            }
            list->setCurrentItem(found.front());
            const int before = saved;
            configure->click();
            if (saved == before) {
                std::fprintf(stderr, "routeshot: no dialog of %s\n", name.c_str());
                failed = true;
            }
        }
        dialog.reject();
    });
    uikit::SetModalRunner(nullptr);
    core::SetOperatorSink(nullptr);
    std::printf("%d route dialogs saved in %s\n", saved, out.c_str());
    return failed || mislaid || saved == 0 ? 1 : 0;
}
