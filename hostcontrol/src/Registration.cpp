/*
 * Registers and unregisters the module's COM type library and four classes: two controls and their
 * two property pages. Both directions walk the one list built by Classes, so they always name the
 * same class ids and prog ids. The type library comes first in each direction. Either direction
 * stops at its first failure and returns a self-registration error for the library or for a class.
 */
#include "hostcontrol/Registration.h"

#include <string>
#include <vector>

#include "hostcontrol/ControlIds.h"
#include "hostcontrol/DeviceErrors.h"
#include "platform/ComRegistry.h"

namespace hostcontrol {
namespace {

// Version under which the type library is registered and then unregistered; the two calls must
// name the same one.
constexpr char kVersion[] = "1.0";

// Loads a module string resource by id. A failed load is ignored, so the type name comes out
// empty.
std::string Text(std::uint32_t id) {
    std::string text;
    static_cast<void>(ModuleStrings().Load(id, text));
    return text;
}

// Only the two controls carry the type library, the control flag and a toolbox bitmap, and only
// the terminal is marked insertable.
std::vector<platform::ClassRegistration> Classes(const std::filesystem::path& module) {
    platform::ClassRegistration terminal;
    terminal.classId = kTerminalClassId;
    terminal.progId = kTerminalProgId;
    terminal.typeName = Text(1);
    terminal.module = module;
    terminal.typeLibId = kTypeLibId;
    terminal.control = true;
    terminal.insertable = true;
    terminal.miscStatus = kTerminalMiscStatus;
    terminal.toolboxBitmap = 1;

    platform::ClassRegistration printer;
    printer.classId = kPrinterClassId;
    printer.progId = kPrinterProgId;
    printer.typeName = Text(3);
    printer.module = module;
    printer.typeLibId = kTypeLibId;
    printer.control = true;
    printer.miscStatus = kPrinterMiscStatus;
    printer.toolboxBitmap = 2;

    // The property pages: a container makes them through CreatePropPage, not the class objects.
    platform::ClassRegistration terminalPage;
    terminalPage.classId = kTerminalPropPageId;
    terminalPage.progId = kTerminalPropPageProgId;
    terminalPage.typeName = Text(2);
    terminalPage.module = module;

    platform::ClassRegistration printerPage;
    printerPage.classId = kPrinterPropPageId;
    printerPage.progId = kPrinterPropPageProgId;
    printerPage.typeName = Text(4);
    printerPage.module = module;

    return {terminal, printer, terminalPage, printerPage};
}

}  // namespace

platform::HRESULT RegisterModule(const std::filesystem::path& module) {
    platform::TypeLibRegistration library;
    library.libId = kTypeLibId;
    library.version = kVersion;
    library.locale = kTypeLibLocale;
    library.helpString = kTypeLibHelp;
    library.module = module;
    // A library failure returns before any class is touched. A class failure leaves the classes
    // before it registered.
    if (platform::FAILED(platform::RegisterComTypeLib(library))) return platform::SELFREG_E_TYPELIB;
    for (const platform::ClassRegistration& c : Classes(module)) {
        if (platform::FAILED(platform::RegisterComClass(c))) return platform::SELFREG_E_CLASS;
    }
    return platform::S_OK;
}

platform::HRESULT UnregisterModule() {
    if (platform::FAILED(platform::UnregisterComTypeLib(kTypeLibId, kVersion)))
        return platform::SELFREG_E_TYPELIB;
    // Unregistering needs only the class and prog ids, so the list is built with an empty module
    // path.
    for (const platform::ClassRegistration& c : Classes({})) {
        if (platform::FAILED(platform::UnregisterComClass(c.classId, c.progId)))
            return platform::SELFREG_E_CLASS;
    }
    return platform::S_OK;
}

}  // namespace hostcontrol
