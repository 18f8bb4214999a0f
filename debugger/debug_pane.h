#pragma once
// What the debugger's panes share: a dockable bar of the frame, and the way to the
// adapter while a session runs.

#include "debugger/core/dap_client.h"
#include "platform/sizing_bar.h"

// The session as the panes ask it for data and hand it their edits.
class IDebugRequests {
public:
    virtual ~IDebugRequests() = default;
    // Sends a request while a session runs; false (and no handler call) when none does.
    virtual bool Request(const char* command, dbg::Json arguments,
                         dbg::DapClient::ResponseHandler handler = {}) = 0;
    virtual bool Stopped() const = 0;
    virtual int FrameId() const = 0;
    // After an edit of registers, flags or memory: every pane reads its data anew.
    virtual void RefreshAfterEdit() = 0;
};

class CDebugPane : public CSizingControlBarG {
    Q_OBJECT
public:
    explicit CDebugPane(QWidget* parent = nullptr) : CSizingControlBarG(parent) {}
    void SetRequests(IDebugRequests* requests) { m_pRequests = requests; }
    // The program stopped: the pane reads what it shows (registers, flags and data get
    // their scope's reference through their own calls).
    virtual void Refresh() {}
    // The session has ended.
    virtual void SessionEnded() {}

protected:
    bool Request(const char* command, dbg::Json arguments,
                 dbg::DapClient::ResponseHandler handler = {}) {
        return m_pRequests &&
               m_pRequests->Request(command, std::move(arguments), std::move(handler));
    }
    IDebugRequests* m_pRequests = nullptr;
};
