/*
 * Keeps the tray icon and its tip in step with the device status. It adds, modifies and deletes
 * the icon through the tray interface, and in service mode it also sends the status to a bound
 * relay. A double-click on one of its icons shows the window, and a right click opens the menu.
 */
#include "shell/Tray.h"

#include <algorithm>

#include "core/Branding.h"
#include "core/TraceLog.h"
#include "core/VekaStrings.h"
#include "res/TrayIcons.h"
#include "shell/RelayBinding.h"

namespace shell {

CTray::CTray(AppState& app, const CRelayBinding* relay) : m_app(app), m_pRelay(relay) {}

// Checks only that each listed icon has image data, logging every one that is empty.
void CTray::LoadIcons() {
    for (const TrayIconSpec& icon : kTrayIcons)
        if (res::TrayIconPng(icon.resourceId).empty())
            TRACE_FORMAT(CTraceLog::LEVEL_ERROR, "CTray::LoadIcons():", "%s failed", icon.name);
}

void CTray::ReadTip() {
    m_strTip = core::LoadVekaString(core::BrandStringId(core::BrandText::TrayTip));
    // A tip longer than kMaxTip is cut to that length.
    if (m_strTip.size() > kMaxTip) m_strTip.resize(kMaxTip);
}

bool CTray::TaskBarAddIcon() {
    ReadTip();
    // The icon counts as added only when a tray exists and Add succeeds; modify and delete act on
    // nothing else.
    m_bAdded = m_pTray && m_pTray->Add(m_currentIcon, m_strTip);
    if (!m_bAdded)
        TRACE_FORMAT(CTraceLog::LEVEL_ERROR, "CVekaView::TaskBarAddIcon():", "NIM_ADD failed");
    return m_bAdded;
}

void CTray::TaskBarModifyIcon(StatusIcon status) {
    // at() throws for a status index past the icon table, before anything is sent.
    m_currentIcon = kTrayIcons.at(static_cast<std::size_t>(status.index)).resourceId;
    const bool toRelay = m_app.serviceMode && m_pRelay && m_pRelay->Bound();
    const bool toTray = m_bAdded && m_pTray;
    // The branding is read again each time the tip is shown; with neither a tray icon nor a
    // relay nobody shows it (it is read when the icon is added).
    if (!toRelay && !toTray) return;
    ReadTip();
    if (toRelay) m_pRelay->SendDeviceIconStatus(status.index, m_strTip);
    if (toTray) static_cast<void>(m_pTray->Modify(m_currentIcon, m_strTip));
}

void CTray::TaskBarDeleteIcon() {
    if (!m_bAdded) return;
    // The flag is cleared before the delete, so a failing delete is logged once and not tried
    // again.
    m_bAdded = false;
    if (!m_pTray || !m_pTray->Delete())
        TRACE_FORMAT(CTraceLog::LEVEL_ERROR,
                     "CVekaView::TaskBarDeleteIcon():", "NIM_DELETE failed");
}

void CTray::OnTrayNotify(platform::WPARAM iconId, platform::LPARAM mouseMessage) {
    if (mouseMessage == WM_LBUTTONDBLCLK) {
        const bool ours =
            std::any_of(kTrayIcons.begin(), kTrayIcons.end(),
                        [&](const TrayIconSpec& s) { return s.resourceId == iconId; });
        if (ours && showWindow) showWindow();
    } else if (mouseMessage == WM_RBUTTONDOWN) {
        if (trackMenu) trackMenu(TrayMenu());
    }
}

std::vector<MenuItem> CTray::TrayMenu() {
    std::vector<MenuItem> menu = {
        {IWindowModel::ID_RESTORE, "&Restore"},
        {IWindowModel::ID_DEVICES_RECONNECT, "&Reconnect"},
        {ID_RESTART_SERVICE, "Restart &Service"},
        {IWindowModel::ID_APP_EXIT, "E&xit"},
    };
    // The restart item is removed after the list is built, so the menu holds restore, reconnect
    // and exit.
    std::erase_if(menu, [](const MenuItem& item) { return item.id == ID_RESTART_SERVICE; });
    return menu;
}

}  // namespace shell
