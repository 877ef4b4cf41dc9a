#include "gui/win32/Win32DialogHost.h"

#include "platform/WideText.h"
#include "resources/DialogTemplates.h"
#include "resources/ProgramMessages.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

#include <commctrl.h>

#include <algorithm>

using resources::CDialogItem;
using resources::ControlKind;

namespace {

// The first item with the id wins. Null stands for a missing template as well as an unknown id,
// and IsList accepts it unchecked.
const CDialogItem *FindItem(const resources::CDialogTemplate *dialogTemplate, int id)
{
    if (dialogTemplate == nullptr)
        return nullptr;
    for (const CDialogItem &item : dialogTemplate->items) {
        if (item.id == id)
            return &item;
    }
    return nullptr;
}

bool IsList(const CDialogItem *item)
{
    return item != nullptr && (item->kind == ControlKind::DropDownList || item->kind == ControlKind::DropDownCombo);
}

std::wstring WindowText(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    if (length <= 0)
        return {};
    // One character more for the null that GetWindowTextW writes: a text of 5 needs a buffer of 6,
    // and the resize cuts it back to what was really copied.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return text;
}

// Loaded without LR_SHARED, so the caller owns the icon and has to destroy it. Null when it cannot
// be loaded.
HICON LoadProgramIcon(int metricX, int metricY)
{
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                         GetSystemMetrics(metricX), GetSystemMetrics(metricY), LR_DEFAULTCOLOR));
}

// The message boxes of one window: ended together with it.
struct COwnedDialogs
{
    HWND owner;
    // The child dialog's window, which its own host ends; null when no child is open.
    HWND except;
};

BOOL CALLBACK EndOwnedDialog(HWND window, LPARAM lParam)
{
    const auto *owned = reinterpret_cast<const COwnedDialogs *>(lParam);
    wchar_t className[16] = {};
    // #32770 is the window class of system dialogs, message boxes included. Only windows owned
    // directly by the ending dialog are touched.
    if (window != owned->except && GetWindow(window, GW_OWNER) == owned->owner &&
        GetClassNameW(window, className, 16) > 0 && std::wstring(className) == L"#32770")
        ::EndDialog(window, IDOK);
    // TRUE keeps the enumeration going, so that several open boxes are all ended.
    return TRUE;
}

} // namespace

std::wstring ProgramName()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path, std::min<DWORD>(length, MAX_PATH));
    const std::size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos)
        name.erase(0, slash + 1);
    // Only the last extension goes: Tool.v2.exe becomes Tool.v2. A dot in first place stays, as
    // the name would be empty without it.
    const std::size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos && dot > 0)
        name.erase(dot);
    return name;
}

// An unknown template id leaves m_pTemplate null. Create and DoModal then refuse, which is why the
// set-up methods use the template without a check.
CWin32DialogHost::CWin32DialogHost(IDialogLogic &logic, CWin32DialogHost *owner)
    : m_logic(logic), m_pOwner(owner), m_pTemplate(resources::FindDialogTemplate(logic.TemplateId()))
{
    if (m_pTemplate != nullptr)
        m_pBuilt = std::make_unique<CDialogTemplateBuilder>(*m_pTemplate);
}

CWin32DialogHost::~CWin32DialogHost()
{
    // The dialog manager destroys a modal window itself before DoModal returns. The icons are
    // freed last because the window uses them until it is gone.
    if (m_hWnd != nullptr && !m_bModal)
        DestroyDialog();
    if (m_hIcon != nullptr)
        DestroyIcon(m_hIcon);
    if (m_hSmallIcon != nullptr)
        DestroyIcon(m_hSmallIcon);
}

bool CWin32DialogHost::Create()
{
    if (!IsBuilt() || m_hWnd != nullptr || m_bAttached)
        return false;
    // WM_INITDIALOG arrives inside this call with the pointer given here, so on success m_hWnd is
    // set and the logic attached before it returns.
    const HWND window = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), m_pBuilt->Template(),
                                                   m_pOwner != nullptr ? m_pOwner->m_hWnd : nullptr, DialogProc,
                                                   reinterpret_cast<LPARAM>(this));
    return window != nullptr;
}

int CWin32DialogHost::DoModal()
{
    if (!IsBuilt() || m_bAttached)
        return IDCANCEL;
    // Set before the window exists: the logic may end the dialog as early as OnInitDialog, and
    // EndDialog must know by then which way to do it.
    m_bModal = true;
    const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), m_pBuilt->Template(),
                                                   m_pOwner != nullptr ? m_pOwner->m_hWnd : nullptr, DialogProc,
                                                   reinterpret_cast<LPARAM>(this));
    if (result == -1)
        return IDCANCEL;
    return static_cast<int>(result);
}

INT_PTR CALLBACK CWin32DialogHost::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto *host = reinterpret_cast<CWin32DialogHost *>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(host));
        host->m_hWnd = window;
        return host->InitDialog();
    }
    auto *host = reinterpret_cast<CWin32DialogHost *>(GetWindowLongPtrW(window, DWLP_USER));
    // Some messages, WM_SETFONT for one, arrive before WM_INITDIALOG, when no host is stored yet;
    // they are left to the dialog manager.
    if (host == nullptr)
        return FALSE;
    // The last message a window gets. Both links are cut here, so later calls on the host find no
    // window instead of a stale handle.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, DWLP_USER, 0);
        host->m_hWnd = nullptr;
        return FALSE;
    }
    return host->HandleMessage(message, wParam);
}

// The window is prepared before m_bAttached is set, so nothing the preparation causes is reported.
// The flag is set before OnInitDialog, so changes the logic makes there do come back to it as
// commands.
BOOL CWin32DialogHost::InitDialog()
{
    FillLists();
    FitLabelsToTexts();
    SetIcons();
    BuildSystemMenu();
    CenterOverOwner();
    m_bAttached = true;
    m_logic.AttachHost(this);
    // True: the dialog manager puts the focus on the first control that takes it.
    return m_logic.OnInitDialog() ? TRUE : FALSE;
}

void CWin32DialogHost::FillLists()
{
    for (const CDialogItem &item : m_pTemplate->items) {
        if (!IsList(&item))
            continue;
        for (const std::string &entry : item.items)
            SendMessageW(Control(item.id), CB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(platform::WideFromUtf8(entry).c_str()));
    }
}

// A label whose text is wider than the template made it (the dialog font
// differs from system to system) grows to the right, up to the next control
// on its row, so that its text is not cut off.
void CWin32DialogHost::FitLabelsToTexts()
{
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
    const HDC dc = GetDC(m_hWnd);
    const HGDIOBJ oldFont = SelectObject(dc, font);
    HWND child = GetWindow(m_hWnd, GW_CHILD);
    for (const CDialogItem &item : m_pTemplate->items) {
        // Relies on the child windows standing in the order of the template's items; a search by
        // id could not tell apart labels that share one. The step to the next child comes before
        // any continue, so that window and item stay paired when an item is skipped.
        const HWND label = child;
        child = child != nullptr ? GetWindow(child, GW_HWNDNEXT) : nullptr;
        if (label == nullptr || item.kind != ControlKind::Label || item.text.find('\n') != std::string::npos)
            continue;
        std::wstring text = platform::WideFromUtf8(item.text);
        RECT needed{0, 0, 0, 0};
        // DT_CALCRECT measures without drawing. Unless the item has kNoPrefix, an ampersand marks
        // a shortcut letter and adds no width.
        DrawTextW(dc, text.data(), static_cast<int>(text.size()), &needed,
                  DT_CALCRECT | DT_SINGLELINE | ((item.style & resources::kNoPrefix) ? DT_NOPREFIX : 0));
        // The template counts in dialog units; MapDialogRect turns them into pixels, the unit of
        // the measured text.
        RECT own{item.x, item.y, item.x + item.cx, item.y + item.cy};
        MapDialogRect(m_hWnd, &own);
        if (needed.right <= own.right - own.left)
            continue;
        // Up to the nearest control to the right on its row.
        int limit = own.left + needed.right;
        for (const CDialogItem &other : m_pTemplate->items) {
            // Passed over are the label itself, group boxes, whatever starts left of the label's
            // right edge and whatever shares no row with it. For a label at y 10 with height 8, a
            // control at y 18 is passed over and one at y 17 counts.
            if (&other == &item || other.kind == ControlKind::GroupBox || other.x < item.x + item.cx ||
                other.y >= item.y + item.cy || other.y + other.cy <= item.y)
                continue;
            RECT next{other.x, other.y, other.x, other.y};
            MapDialogRect(m_hWnd, &next);
            limit = std::min<int>(limit, next.left);
        }
        // A label from 10 to 60 whose text needs 80 would reach 90; a neighbour at 75 stops it
        // there, so it becomes 65 wide. When the neighbour touches the label, nothing changes.
        if (limit > own.right)
            SetWindowPos(label, nullptr, 0, 0, limit - own.left, own.bottom - own.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SelectObject(dc, oldFont);
    ReleaseDC(m_hWnd, dc);
}

void CWin32DialogHost::SetIcons()
{
    m_hIcon = LoadProgramIcon(SM_CXICON, SM_CYICON);
    m_hSmallIcon = LoadProgramIcon(SM_CXSMICON, SM_CYSMICON);
    // The window only borrows the icons. The members keep them for WM_QUERYDRAGICON and for the
    // destructor.
    if (m_hIcon != nullptr)
        SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    if (m_hSmallIcon != nullptr)
        SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hSmallIcon));
}

void CWin32DialogHost::BuildSystemMenu()
{
    if (!(m_pTemplate->style & resources::kSystemMenu) || m_pTemplate->systemMenuAdditions.empty())
        return;
    // FALSE returns this window's own copy of the menu, which may be changed; TRUE would reset it
    // to the standard one.
    const HMENU menu = GetSystemMenu(m_hWnd, FALSE);
    if (menu == nullptr)
        return;
    for (const resources::CSystemMenuEntry &entry : m_pTemplate->systemMenuAdditions) {
        // Command 0 stands for a separator line.
        if (entry.command == 0) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        const char *text = resources::FindString(entry.stringId);
        AppendMenuW(menu, MF_STRING, entry.command,
                    platform::WideFromUtf8(text != nullptr ? text : "").c_str());
    }
}

void CWin32DialogHost::CenterOverOwner()
{
    RECT window{};
    GetWindowRect(m_hWnd, &window);
    RECT area{};
    const HWND owner = m_pOwner != nullptr ? m_pOwner->m_hWnd : nullptr;
    // A hidden or minimised owner has no useful place on the screen, so the work area of the
    // primary monitor takes its part.
    if (owner != nullptr && ::IsWindowVisible(owner) && !::IsIconic(owner))
        GetWindowRect(owner, &area);
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    // In an area from 0 to 1000, a width of 400 gives x 300. A width of 1200 would give -100 and
    // is held at 0, so the upper left corner with the title stays within the area.
    const int x = std::max<int>(area.left, area.left + (area.right - area.left - width) / 2);
    const int y = std::max<int>(area.top, area.top + (area.bottom - area.top - height) / 2);
    SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CWin32DialogHost::HandleMessage(UINT message, WPARAM wParam)
{
    switch (message) {
    case WM_COMMAND:
        return HandleCommand(LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
    case WM_SYSCOMMAND:
        // Handled: the dialog manager does nothing more with it.
        if (HandleSysCommand(static_cast<unsigned>(wParam))) {
            SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        return FALSE;
    case WM_TIMER:
        // Once the dialog has ended its ticks are no longer delivered: its
        // destruction may already be letting go of what a tick would use.
        if (Notifying() && !m_bEnded && m_timers.count(static_cast<int>(wParam)) != 0)
            m_logic.OnTimer(static_cast<int>(wParam));
        return TRUE;
    case WM_ENDSESSION:
        // The session ends and the process with it once this returns: the
        // orderly end happens now.
        if (wParam != 0 && !m_bDestroyed) {
            m_bSessionEnded = true;
            EndDialog(IDCANCEL);
            DestroyDialog();
            // A sent message is handled inside GetMessage, which then goes on
            // waiting: the loop is woken by a message to the thread, as one
            // to the window would be lost with it.
            PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
        }
        return TRUE;
    case WM_QUERYDRAGICON:
        return reinterpret_cast<INT_PTR>(m_hIcon);
    case WM_DESTROY:
        OnWindowDestroyed();
        return FALSE;
    default:
        return FALSE;
    }
}

bool CWin32DialogHost::HandleCommand(int id, int code)
{
    if (!Notifying())
        return false;
    // The commands the dialog manager makes from Enter and Esc carry the same code as a click, so
    // they end up here too, even if the template has no such button.
    if (id == IDOK && code == BN_CLICKED) {
        m_logic.OnOK();
        return true;
    }
    if (id == IDCANCEL && code == BN_CLICKED) {
        // Esc: the dialog manager turns the key press into the cancel command.
        m_logic.OnCancelCommand(CLastTakenMessage::Message() == WM_KEYDOWN);
        return true;
    }
    const CDialogItem *item = FindItem(m_pTemplate, id);
    if (item == nullptr)
        return false;
    bool reported = false;
    switch (item->kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
        reported = code == BN_CLICKED;
        break;
    case ControlKind::EditBox:
        reported = code == EN_CHANGE;
        break;
    case ControlKind::DropDownList:
    case ControlKind::DropDownCombo:
        // Choosing and typing both count as a change. A selection made with CB_SETCURSEL sends
        // neither code, so the logic does not hear of its own.
        reported = code == CBN_SELCHANGE || code == CBN_EDITCHANGE;
        break;
    case ControlKind::GroupBox:
    case ControlKind::Label:
        break;
    }
    if (reported)
        m_logic.OnCommand(id, code);
    return reported;
}

bool CWin32DialogHost::HandleSysCommand(unsigned command)
{
    if (!Notifying())
        return false;
    // The logic hears of every system command, also of those the window then carries out. Of
    // these, 0xF010 (a move) is not below 0xF000 and stays with the window, while a program entry
    // such as 0x0010 is kept from it. After the logic has ended the dialog, nothing is passed on.
    m_logic.OnSysCommand(command);
    // The program's own entries and the close command are the logic's
    // alone; moving, minimising and the like stay the window's business.
    return command == SC_CLOSE || (command & 0xFFF0u) < 0xF000u || m_bEnded;
}

void CWin32DialogHost::OnWindowDestroyed()
{
    if (!m_bEnded) {
        m_bEnded = true;
        CloseNestedPieces();
    }
    if (m_bAttached)
        m_logic.OnDestroy();
    for (int id : m_timers)
        ::KillTimer(m_hWnd, static_cast<UINT_PTR>(id));
    m_timers.clear();
    m_hToolTip = nullptr; // destroyed with its owner
    m_bDestroyed = true;
    if (m_bAttached)
        m_logic.AttachHost(nullptr);
    m_bAttached = false;
}

int CWin32DialogHost::RunModalLoop(bool showWhenIdle)
{
    bool waitingForIdle = showWhenIdle;
    MSG message{};
    while (!m_bEnded) {
        // PM_NOREMOVE leaves a waiting message for GetMessageW below. An empty queue shows the
        // window once, then the end flag is checked again before the loop blocks.
        if (waitingForIdle && !PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
            waitingForIdle = false;
            if (m_hWnd != nullptr && !::IsWindowVisible(m_hWnd))
                ShowWindow(ShowCommand::Show);
            continue;
        }
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        // 0 is the quit message, -1 a failure. Neither came through EndDialog, so its bookkeeping
        // is done here.
        if (got == 0 || got == -1) {
            // A quit message ends every loop.
            m_bEnded = true;
            m_nResult = -1;
            CloseNestedPieces();
            break;
        }
        // IsDialogMessageW handles Tab, Enter and Esc and dispatches what it accepts; such a
        // message must not be dispatched a second time.
        if (m_hWnd == nullptr || !IsDialogMessageW(m_hWnd, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return m_nResult;
}

void CWin32DialogHost::DestroyDialog()
{
    // m_bDestroyed covers the time between WM_DESTROY and WM_NCDESTROY, when the handle is still
    // set.
    if (m_hWnd == nullptr || m_bDestroyed)
        return;
    if (!m_bEnded) {
        m_bEnded = true;
        CloseNestedPieces();
    }
    ::ShowWindow(m_hWnd, SW_HIDE);
    // WM_DESTROY and WM_NCDESTROY are handled inside this call, so afterwards the logic is
    // detached and m_hWnd is null.
    DestroyWindow(m_hWnd);
}

// Callers set m_bEnded first, so that no new box or child can open meanwhile. The child's
// EndDialog calls this method in turn, which closes a whole chain of dialogs.
void CWin32DialogHost::CloseNestedPieces()
{
    if (m_pChild != nullptr)
        m_pChild->EndDialog(IDCANCEL);
    if (m_hWnd != nullptr) {
        // The child has just been ended with IDCANCEL; without the exception the enumeration would
        // end it again with IDOK.
        COwnedDialogs owned{m_hWnd, m_pChild != nullptr ? m_pChild->m_hWnd : nullptr};
        EnumThreadWindows(GetCurrentThreadId(), EndOwnedDialog, reinterpret_cast<LPARAM>(&owned));
    }
}

HWND CWin32DialogHost::Control(int id) const
{
    return m_hWnd != nullptr ? GetDlgItem(m_hWnd, id) : nullptr;
}

std::string CWin32DialogHost::GetControlText(int id) const
{
    const HWND control = Control(id);
    return control != nullptr ? platform::AnsiFromWide(WindowText(control)) : std::string();
}

void CWin32DialogHost::SetControlText(int id, const std::string &text)
{
    const HWND control = Control(id);
    if (control == nullptr)
        return;
    const std::wstring wide = platform::WideFromAnsi(text);
    const CDialogItem *item = FindItem(m_pTemplate, id);
    if (item != nullptr && item->kind == ControlKind::DropDownList) {
        // A list that cannot be typed into shows the item with that text, or none.
        const LRESULT found = SendMessageW(control, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(wide.c_str()));
        // No match gives CB_ERR, which is -1, the very index that clears the selection. The search
        // ignores case, so auto selects Auto.
        SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
        return;
    }
    // An edit box reports every text set into it, also the one it holds:
    // the logic hears of a change only when there is one, as on the other hosts.
    if (item != nullptr && item->kind == ControlKind::EditBox && WindowText(control) == wide)
        return;
    // A single-line edit box sends EN_CHANGE from within this call, so an attached logic's
    // OnCommand runs before SetControlText returns.
    SetWindowTextW(control, wide.c_str());
}

int CWin32DialogHost::GetCheck(int id) const
{
    const HWND control = Control(id);
    return control != nullptr ? static_cast<int>(SendMessageW(control, BM_GETCHECK, 0, 0)) : 0;
}

void CWin32DialogHost::SetCheck(int id, int state)
{
    const HWND control = Control(id);
    if (control == nullptr)
        return;
    const CDialogItem *item = FindItem(m_pTemplate, id);
    // 0 is unchecked, 1 checked, 2 the third state; -1 becomes 0 and 5 becomes 2. Radio buttons
    // have no third state, so for them anything but 0 is checked.
    int value = std::clamp(state, 0, 2);
    if (item == nullptr || item->kind != ControlKind::RadioButton) {
        SendMessageW(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
        return;
    }
    // Setting one radio button leaves the others of its group alone. An
    // automatic radio button checked by BM_SETCHECK clears its group, so it
    // is a plain one meanwhile (a user's click still clears the group).
    value = state != 0 ? BST_CHECKED : BST_UNCHECKED;
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    // Button types are numbers in the low bits of the style, not single flags, so the whole field
    // is compared and replaced.
    const bool automatic = (style & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
    if (automatic)
        SetWindowLongPtrW(control, GWL_STYLE, (style & ~LONG_PTR{BS_TYPEMASK}) | BS_RADIOBUTTON);
    SendMessageW(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
    // BM_SETCHECK may change other bits (the tab stop): only the type goes back.
    if (automatic) {
        const LONG_PTR after = GetWindowLongPtrW(control, GWL_STYLE);
        SetWindowLongPtrW(control, GWL_STYLE,
                          (after & ~LONG_PTR{BS_TYPEMASK}) | BS_AUTORADIOBUTTON);
    }
}

int CWin32DialogHost::GetCurSel(int id) const
{
    if (!IsList(FindItem(m_pTemplate, id)) || Control(id) == nullptr)
        return -1;
    // With nothing selected the answer is CB_ERR, again -1, the same as for a control that is no
    // list.
    return static_cast<int>(SendMessageW(Control(id), CB_GETCURSEL, 0, 0));
}

void CWin32DialogHost::SetCurSel(int id, int index)
{
    if (!IsList(FindItem(m_pTemplate, id)) || Control(id) == nullptr)
        return;
    // An index outside the list clears the selection (and the field).
    const bool inList = index >= 0 && index < GetItemCount(id);
    SendMessageW(Control(id), CB_SETCURSEL, static_cast<WPARAM>(inList ? index : -1), 0);
}

int CWin32DialogHost::GetItemCount(int id) const
{
    if (!IsList(FindItem(m_pTemplate, id)) || Control(id) == nullptr)
        return 0;
    // Turns an error (-1) into an empty list, so that the index checks of SetCurSel and
    // GetItemText hold.
    return std::max(0, static_cast<int>(SendMessageW(Control(id), CB_GETCOUNT, 0, 0)));
}

std::string CWin32DialogHost::GetItemText(int id, int index) const
{
    // A missing control or one that is no list counts 0 items, so every index is refused here and
    // the control needs no check below.
    if (index < 0 || index >= GetItemCount(id))
        return {};
    const HWND control = Control(id);
    const LRESULT length = SendMessageW(control, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length <= 0)
        return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied =
        SendMessageW(control, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(std::max<LRESULT>(copied, 0)));
    return platform::AnsiFromWide(text);
}

void CWin32DialogHost::EnableControl(int id, bool enable)
{
    if (const HWND control = Control(id))
        EnableWindow(control, enable ? TRUE : FALSE);
}

bool CWin32DialogHost::IsControlEnabled(int id) const
{
    const HWND control = Control(id);
    return control != nullptr && IsWindowEnabled(control);
}

void CWin32DialogHost::SetControlToolTip(int id, const std::string &text)
{
    const HWND control = Control(id);
    if (control == nullptr || m_bDestroyed)
        return;
    const bool known = m_toolTips.count(id) != 0;
    m_toolTips[id] = text;
    if (m_hToolTip == nullptr) {
        // Owned by the window, so it goes with it. No prefix: an '&' in a
        // text shows as such.
        m_hToolTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                     WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
        if (m_hToolTip == nullptr)
            return;
        // Long texts wrap instead of running off the screen.
        SendMessageW(m_hToolTip, TTM_SETMAXTIPWIDTH, 0, 600);
    }
    std::wstring wide = platform::WideFromAnsi(text);
    TOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = m_hWnd;
    info.uId = reinterpret_cast<UINT_PTR>(control);
    info.lpszText = wide.data();
    SendMessageW(m_hToolTip, known ? TTM_UPDATETIPTEXTW : TTM_ADDTOOLW, 0,
                 reinterpret_cast<LPARAM>(&info));
}

std::string CWin32DialogHost::GetControlToolTip(int id) const
{
    const auto found = m_toolTips.find(id);
    return found != m_toolTips.end() ? found->second : std::string();
}

void CWin32DialogHost::ShowWindow(ShowCommand command)
{
    if (m_hWnd == nullptr || m_bDestroyed)
        return;
    switch (command) {
    case ShowCommand::Hide:
        ::ShowWindow(m_hWnd, SW_HIDE);
        break;
    case ShowCommand::Show:
        ::ShowWindow(m_hWnd, SW_SHOW);
        break;
    case ShowCommand::Restore:
        ::ShowWindow(m_hWnd, SW_RESTORE);
        break;
    case ShowCommand::Minimize:
        ::ShowWindow(m_hWnd, SW_MINIMIZE);
        break;
    }
}

bool CWin32DialogHost::IsWindowVisible() const
{
    return m_hWnd != nullptr && ::IsWindowVisible(m_hWnd);
}

bool CWin32DialogHost::IsIconic() const
{
    return m_hWnd != nullptr && ::IsIconic(m_hWnd);
}

void CWin32DialogHost::BringToFront()
{
    if (m_hWnd == nullptr || m_bDestroyed)
        return;
    BringWindowToTop(m_hWnd);
    SetForegroundWindow(m_hWnd);
}

void CWin32DialogHost::EndDialog(int result)
{
    // The first result stands; later calls, also those made while nested dialogs close, change
    // nothing.
    if (m_bEnded)
        return;
    m_bEnded = true;
    m_nResult = result;
    CloseNestedPieces();
    if (m_hWnd == nullptr)
        return;
    // A modal dialog's loop belongs to the dialog manager and stops through ::EndDialog.
    // RunModalLoop watches m_bEnded instead, and its caller destroys the window.
    if (m_bModal)
        ::EndDialog(m_hWnd, result);
    else
        PostMessageW(m_hWnd, WM_NULL, 0, 0); // wakes the loop
}

int CWin32DialogHost::SetTimer(int id, unsigned milliseconds)
{
    // 0 is the answer for failure, so it cannot serve as an id.
    if (id == 0 || m_hWnd == nullptr || m_bDestroyed)
        return 0;
    if (::SetTimer(m_hWnd, static_cast<UINT_PTR>(id), milliseconds, nullptr) == 0)
        return 0;
    // Setting a running id again gives it the new interval; the set still holds it once.
    m_timers.insert(id);
    return id;
}

void CWin32DialogHost::KillTimer(int id)
{
    // A tick already in the queue survives the system's KillTimer. With the id gone from the set,
    // HandleMessage drops it.
    if (m_timers.erase(id) != 0 && m_hWnd != nullptr)
        ::KillTimer(m_hWnd, static_cast<UINT_PTR>(id));
}

void CWin32DialogHost::MessageBox(const std::string &text)
{
    if (m_bEnded || m_hWnd == nullptr)
        return;
    // The box is owned by m_hWnd, which is how CloseNestedPieces finds it. Messages run on
    // meanwhile, so the dialog may have ended by the time this returns.
    MessageBoxW(m_hWnd, platform::WideFromAnsi(text).c_str(), ProgramName().c_str(),
                MB_ICONINFORMATION | MB_OK);
}

int CWin32DialogHost::RunModal(IDialogLogic &child)
{
    if (m_bEnded || m_hWnd == nullptr)
        return IDCANCEL;
    CWin32DialogHost childHost(child, this);
    // Set before the child runs, so that ending this dialog ends the child too, and cleared before
    // childHost goes out of scope.
    m_pChild = &childHost;
    const int result = childHost.DoModal();
    m_pChild = nullptr;
    return result;
}

bool CWin32DialogHost::ShowAbout(const std::string &programPath, const std::string &second)
{
    if (m_bEnded || m_hWnd == nullptr)
        return false;
    // The same as the Linux build shows: name and version, purpose, program file.
    std::wstring text = platform::WideFromUtf8("Quorvel " QUORVEL_VERSION) + L"\n\n"
        + platform::WideFromUtf8(resources::kAboutPurpose) + L"\n\n"
        + platform::WideFromUtf8(resources::kAboutProgramFile)
        + platform::WideFromAnsi(programPath);
    // The arguments are ANSI text and the fixed pieces UTF-8, so each needs its own conversion. An
    // empty second adds no line break either.
    if (!second.empty())
        text += L"\n" + platform::WideFromAnsi(second);
    MessageBoxW(m_hWnd, text.c_str(), platform::WideFromUtf8(resources::kAboutCaption).c_str(),
                MB_ICONINFORMATION | MB_OK);
    return true;
}
