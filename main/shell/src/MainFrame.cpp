/*
 * Handles the main frame's traffic with other programs through a window endpoint. On create it
 * binds the endpoint and announces itself by broadcast; once attached to an event loop, it drains
 * and dispatches every frame that arrives. Registered messages hand over the outside window and
 * the passport reader window, and restore requests and two commands are passed on to hooks.
 * OnDestroy runs at most once, and the destructor also calls it: it tells the outside window the
 * program ends, drops the loop watch and the passport window, and closes the endpoint.
 */
#include "shell/MainFrame.h"

#include "core/PassportReaderWindow.h"
#include "core/Registry.h"
#include "core/TraceLog.h"
#include "core/Version.h"
#include "devices/DevicePassport.h"
#include "devices/PassportWindowEndpoint.h"
#include "shell/Document.h"
#include "shell/WindowModel.h"

namespace shell {

namespace {

// Returns the id registered for the name; the same name gives the same id in every program that
// registers it.
platform::UINT Registered(const char* name) {
    return platform::RegisterWindowMessage(name);
}

// Registered when the program loads, as the frame's messages always were.
const platform::UINT g_msgPassportReaderRequest = Registered(CMainFrame::kPassportReaderRequest);
const platform::UINT g_msgSvhandleRequest = Registered(CMainFrame::kSvhandleRequest);
const platform::UINT g_msgShowIcon = Registered(CMainFrame::kShowIcon);

}  // namespace

CMainFrame::CMainFrame(AppState& app, FrameHooks hooks, int osVersion)
    : m_app(app), m_hooks(std::move(hooks)), m_osVersion(osVersion) {}

CMainFrame::~CMainFrame() {
    OnDestroy();
}

// Configuration is allowed when the root key is absent or Update Lock is absent or 0. With the
// lock set, it is allowed only when Update Config is nonzero, and that value is then reset to 0,
// so each grant serves a single start.
bool CMainFrame::ReadConfigurationAllowed() {
    CRegistry& reg = GlobalRegistry();
    const CRegistryScope root(reg, CVekaDoc::kKeyRoot, false);
    if (!root.IsOpen()) return true;
    bool allowed = true;
    platform::DWORD lock = 0;
    if (reg.RegistryQueryDWORD("Update Lock", &lock, true, false) && lock != 0) {
        platform::DWORD update = 0;
        if (!reg.RegistryQueryDWORD("Update Config", &update, true, false) || update == 0)
            allowed = false;
        else  // the permission is used up
            static_cast<void>(reg.RegistrySetDWORD("Update Config", 0, true, true));
    }
    return allowed;
}

void CMainFrame::OnCreate(const std::string& windowClass) {
    m_app.configurationAllowed = ReadConfigurationAllowed();
    // Without a bound endpoint nothing is broadcast, and the frame stays unannounced to other
    // programs.
    if (!m_pEndpoint->Bind(windowClass)) {
        TRACE_LAST_ERROR("CMainFrame::OnCreate(): Bind()");
        return;
    }
    // The endpoint's handle travels as wParam so that a program answering the broadcast knows
    // where to send its requests.
    const auto request = platform::WindowFrame::Registered(
        kSvVekaRequest, static_cast<platform::WPARAM>(m_pEndpoint->Handle()), 0);
    static_cast<void>(m_pEndpoint->Broadcast(request));
}

bool CMainFrame::Attach(platform::EventLoop& loop) {
    const int fd = m_pEndpoint->Descriptor();
    // A negative descriptor or a failed watch leaves the frame unattached, with m_pLoop still
    // null, so OnDestroy has no watch to remove.
    if (fd < 0 || !loop.AddWatch(fd, platform::EventLoop::Readable,
                                 [this](unsigned) { OnEndpointReadable(); }))
        return false;
    m_pLoop = &loop;
    m_watchedFd = fd;
    return true;
}

void CMainFrame::OnEndpointReadable() {
    // Reads until Receive fails, so a single readable wakeup handles every frame already queued.
    platform::WindowFrame frame;
    while (m_pEndpoint->Receive(frame)) static_cast<void>(OnWindowMessage(frame));
}

platform::LRESULT CMainFrame::OnWindowMessage(const platform::WindowFrame& frame) {
    const platform::UINT msg = frame.MessageId();
    if (msg == g_msgSvhandleRequest) {
        m_app.outsideWindow = static_cast<platform::WindowHandle>(frame.wParam);
        m_app.outsideWindowParam = frame.lParam;
        m_app.outsideWindowArrived = true;
        // A newly handed-over outside window starts fresh: the next send failure to it is logged
        // again.
        m_bOutsideFaultLogged = false;
        return 1;
    }
    if (msg == g_msgPassportReaderRequest) {
        const auto window = static_cast<platform::WindowHandle>(frame.wParam);
        core::SetPassportReaderWindow({window, frame.lParam});
        devices::SetPassportWindow(
            window == 0 ? nullptr
                        : std::make_shared<devices::CPassportWindowEndpoint>(m_pEndpoint, window));
        m_bPassportWindowSet = true;
        return 1;
    }
    if (msg == g_msgShowIcon) {
        if (m_hooks.showIcon) m_hooks.showIcon();
        return 0;
    }
    if (msg == WM_SYSCOMMAND && frame.wParam == SC_RESTORE && m_hooks.restoreWindow)
        m_hooks.restoreWindow();
    // The command id is the low 16 bits of wParam, e.g. 0x10000 | 57 gives 57.
    if (msg == WM_COMMAND) OnAnotherProgramsCommand(static_cast<int>(frame.wParam & 0xFFFF));
    return 0;
}

void CMainFrame::OnAnotherProgramsCommand(int id) {
    // Only restore and device reconnect are accepted from other programs; any other id is logged
    // and dropped.
    if (id != IWindowModel::ID_RESTORE && id != IWindowModel::ID_DEVICES_RECONNECT) {
        TRACE_FORMAT(CTraceLog::LEVEL_ERROR,
                     "CMainFrame::OnAnotherProgramsCommand():", "%d refused from another program",
                     id);
        return;
    }
    if (m_hooks.command) m_hooks.command(id);
}

bool CMainFrame::HideOnMinimize() const noexcept {
    return m_osVersion != CVersion::VERSION_NT351 && m_app.startupWindowState == 0;
}

void CMainFrame::SendToOutsideWindow(platform::UINT msg, platform::WPARAM wParam) {
    if (m_app.outsideWindow == 0 || !m_pEndpoint->IsBound()) return;
    if (m_pEndpoint->Send(m_app.outsideWindow, platform::WindowFrame::Numbered(msg, wParam, 0)))
        return;
    // Logged once per hand-over: a window that is gone or does not read stays so a while.
    if (m_bOutsideFaultLogged) return;
    m_bOutsideFaultLogged = true;
    TRACE_LAST_ERROR("CMainFrame::SendToOutsideWindow(): Send()");
}

void CMainFrame::OnDestroy() {
    // The flag makes a second call, such as the destructor's after an explicit one, do nothing.
    if (m_bDestroyed) return;
    m_bDestroyed = true;
    // Sent before the endpoint is closed below, since the notice travels through it.
    SendToOutsideWindow(WM_EXIT_NOTICE, 0);
    TRACE_FORMAT(CTraceLog::LEVEL_INFO, "CMainFrame::~CMainFrame():", "%s", "");
    if (m_pLoop && m_watchedFd >= 0) m_pLoop->RemoveWatch(m_watchedFd);
    m_pLoop = nullptr;
    m_watchedFd = -1;
    // The passport reader no longer types through the endpoint that goes.
    if (m_bPassportWindowSet) devices::SetPassportWindow(nullptr);
    m_pEndpoint->Close();
}

bool RestoreFirstInstance(const std::string& windowClass) {
    const platform::WindowHandle first = platform::WindowEndpoint::FindWindow(windowClass);
    if (first == 0) return false;
    platform::WindowEndpoint asker;
    if (!asker.Bind()) return false;
    const auto restore =
        platform::WindowFrame::Numbered(CMainFrame::WM_SYSCOMMAND, CMainFrame::SC_RESTORE, 0);
    // True only when the restore request was sent and waiting on the first instance returned 0;
    // false also when no such window exists or no endpoint could be bound.
    return asker.Send(first, restore) && asker.Waiting(first) == 0;
}

}  // namespace shell
