#pragma once

#include "support/testenvironment.h"

#include <QCoreApplication>
#include <QTest>

// The main function of a test without widgets: a fresh HOME, then the QtTest run.
#define KESTRUNE_TEST_MAIN(TestObject)                                                                                 \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        ::kestrune::test::TestEnvironment environment;                                                                 \
        if (int status = 0; ::kestrune::test::runScenarioIfAsked(argc, argv, status))                                  \
            return status;                                                                                             \
        QCoreApplication application(argc, argv);                                                                      \
        TestObject test;                                                                                               \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
