// An end-to-end session whose desktop has a tray host, as a panel would be.
#pragma once

#include <memory>

#include "app_session.hpp"
#include "support/tray_host/tray_host.hpp"

namespace dorvan::test {

class TraySession : public AppSession {
  protected:
    void SetUp() override {
        AppSession::SetUp();
        if (HasFatalFailure()) return;
        host = TrayHost::start(*desktop);
        ASSERT_TRUE(host);
    }
    void TearDown() override {
        AppSession::TearDown();
        host.reset();
    }

    std::unique_ptr<TrayHost> host;
};

}  // namespace dorvan::test
