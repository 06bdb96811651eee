/*
 * Gives each test a Connect whose commands end up in a Script: SetUp builds a fresh script, wraps
 * it in a CommandDouble and binds that through LoadXControl, so a test prepares replies and reads
 * the sent commands on one object.
 */
#pragma once
// A Connect bound straight to the application double's command object.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "orvexsim/application_double.h"
#include "telvane/connect.h"

namespace telvane::testing {

class BoundConnect : public ::testing::Test {
  protected:
    void SetUp() override {
        script = std::make_shared<orvexsim::Script>();
        connect = std::make_shared<Connect>();
        automation::Variant command_object(
            automation::ObjectRef(std::make_shared<orvexsim::CommandDouble>(script)));
        std::string serr;
        ASSERT_TRUE(connect->LoadXControl(command_object, serr)) << serr;
    }

    std::vector<std::string> Commands() const { return script->Commands(); }

    std::shared_ptr<orvexsim::Script> script;
    std::shared_ptr<Connect> connect;
};

}  // namespace telvane::testing
