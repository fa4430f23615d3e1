// The exports of the driver module. Nothing thrown inside leaves them.
#include "hostdriver/DriverRuntime.h"
#include "hostdriver/HostDrvInt.h"
#include "hostdriver/SetupSheet.h"
#include "session/DriverAbi.h"

// An exception thrown anywhere in startup answers 0, the same value as a failed step.
DRIVER_EXPORT int DLLInit() {
    try {
        return quildrv::DriverStartup();
    } catch (...) {
        return 0;
    }
}

DRIVER_EXPORT int DLLTerminate() {
    try {
        return quildrv::DriverShutdown();
    } catch (...) {
        return 0;
    }
}

DRIVER_EXPORT int DLLAwaitedAnswers() {
    try {
        return quildrv::DriverAwaitedAnswers();
    } catch (...) {
        return 0;
    }
}

// The caller owns the new object and returns it through DeleteHostDrvInterface. A throwing
// allocation or constructor answers nullptr.
DRIVER_EXPORT CHostDrvInterface* CreateHostDrvInterface(CApiBaseInterface* callback) {
    try {
        return new quildrv::CHostDrvInt(callback);
    } catch (...) {
        return nullptr;
    }
}

// Deletes through the interface pointer, relying on the virtual destructor that CHostDrvInt
// overrides; an exception is swallowed.
DRIVER_EXPORT void DeleteHostDrvInterface(CHostDrvInterface* driver) {
    try {
        delete driver;
    } catch (...) {
    }
}

// The route's setup sheet, with the caller's configuration interface.
DRIVER_EXPORT int ConfigureDriver(CApiBaseInterface* config) {
    // An exception answers 0, the same value as a cancelled sheet; an unreadable interface answers
    // -1.
    try {
        return quildrv::ConfigureDriverWith(config);
    } catch (...) {
        return 0;
    }
}
