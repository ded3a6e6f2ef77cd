#pragma once

#include "support/testenvironment.h"
#include "ui/symbols.h"

#include <QApplication>
#include <QTest>

// The main function of a widget test: a fresh HOME, an application with the icon theme, QtTest.
#define KESTRUNE_WIDGET_TEST_MAIN(TestObject)                                                                          \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        ::kestrune::test::TestEnvironment environment;                                                                 \
        if (int status = 0; ::kestrune::test::runScenarioIfAsked(argc, argv, status))                                  \
            return status;                                                                                             \
        QApplication application(argc, argv);                                                                          \
        ::kestrune::initializeIconTheme();                                                                             \
        TestObject test;                                                                                               \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
