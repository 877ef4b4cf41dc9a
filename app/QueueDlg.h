#pragma once
// The small dialog in which the alarm user queue is chosen: a combo box with
// the node's two standard queues, in whose field any other name may be typed.
#include "app/DialogHost.h"

#include <string>

class CQueueDlg : public IDialogLogic
{
public:
    CQueueDlg();

    int TemplateId() const override;
    void AttachHost(IDialogHost *host) override;
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnSysCommand(unsigned command) override;
    void OnCancelCommand(bool fromKeyPress) override;
    void OnOK() override;
    void OnTimer(int id) override;
    void OnDestroy() override;

    // Opening: selects the first item that begins with m_strQueue (upper and
    // lower case alike), else puts m_strQueue into the field. Confirming:
    // m_strQueue becomes the field's text, whatever it is.
    void UpdateData(bool saveAndValidate);

    std::string m_strQueue;

private:
    IDialogHost *m_pHost;
};
