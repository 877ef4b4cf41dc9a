#pragma once
// A small dialog logic for driving the Qt host in tests: it records every
// call as a line and behaves like the program's windows where the host's
// behaviour depends on it (the close box hides the main window, quit and a
// cancel that no key press caused end it, OK and cancel end a child).
#include "app/DialogHost.h"

#include <functional>
#include <string>
#include <vector>

class CRecordingLogic : public IDialogLogic
{
public:
    explicit CRecordingLogic(int templateId);

    int TemplateId() const override { return m_nTemplateId; }
    void AttachHost(IDialogHost *host) override;
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnSysCommand(unsigned command) override;
    void OnCancelCommand(bool fromKeyPress) override;
    void OnOK() override;
    void OnTimer(int id) override;
    void OnDestroy() override;

    // Lines such as "command 1009 768", "syscommand 61536", "cancel key".
    std::vector<std::string> m_calls;
    IDialogHost *m_pHost = nullptr;
    // Runs inside OnInitDialog, after the call was recorded.
    std::function<void(IDialogHost &)> m_onInit;
    // Runs inside OnTimer.
    std::function<void(int)> m_onTimer;
    // Optional echo of every line (the probe program prints them).
    std::function<void(const std::string &)> m_echo;

    int CountOf(const std::string &call) const;

private:
    void Record(const std::string &call);

    int m_nTemplateId;
};
