// CORVANE_QTEST_MAIN(TestObject): QTEST_MAIN in a world of the test's own
// (tests/support/test_world.h), entered before the application reads the environment and left
// after it has gone.
#pragma once

#include <QtTest>

#include "tests/support/test_world.h"

#define CORVANE_QTEST_MAIN(TestObject) \
  QTEST_MAIN_WRAPPER(TestObject, const TestWorld world; QTEST_MAIN_SETUP())
