/*
 * Runs the tests of TestingTest as one executable, in a prepared process.
 */
#include "test_main.h"
#include "testing_test.h"

EKZ_TEST_MAIN(TestingTest)
