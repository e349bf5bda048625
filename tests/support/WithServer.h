// WithServer: a fixture base for the tests that work through the loopback
// server. One server serves every test of the suite: started before the
// first, stopped after the last, and started again before a test when the
// one before killed it. Without the server binary each test that needs the
// server skips, saying which binary is missing.
#pragma once

#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <memory>

template <class Base = ::testing::Test>
class WithServer : public Base {
protected:
    static void SetUpTestSuite()
    {
        if (LoopbackServer::Available())
            FServer = std::make_unique<LoopbackServer>();
    }
    static void TearDownTestSuite() { FServer.reset(); }
    // Whether this test needs the server (a suite that runs some cases on a
    // local file says which).
    virtual bool NeedsServer() const { return true; }
    void SetUp() override
    {
        if (!NeedsServer()) {
            Base::SetUp();
            return;
        }
        if (!FServer)
            GTEST_SKIP() << LoopbackServer::SkipMessage().toStdString();
        if (!FServer->Running())
            FServer->Start();
        Base::SetUp();
    }

    static LoopbackServer& Server() { return *FServer; }

private:
    inline static std::unique_ptr<LoopbackServer> FServer;
};
