// A case that starts and ends with the program's settings store empty: its user and machine keys, as
// a first start on a new machine finds them.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>

#include "appRegistry.h"

class ClearedSettings : public ::testing::Test {
 protected:
  void SetUp() override { clearStore(); }
  void TearDown() override { clearStore(); }
  static void clearStore() {
    RegDeleteKeyA(HKEY_CURRENT_USER, kUserKey);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kMachineKey);
  }
};
