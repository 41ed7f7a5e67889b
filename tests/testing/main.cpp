#include "testing_test.h"
#include "test_main.h"

EKZ_TEST_MAIN(TestingTest)
