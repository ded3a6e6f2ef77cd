// Kestrune's polkit action as cmake --install lays it down: pkexec picks it by the helper's
// installed path, and asks for an administrator for every kind of session.

#include "support/testmain.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

class PolkitPolicyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs a real install of the build tree into a temporary prefix, then holds the policy file
    // found there against the helper installed beside it.
    void installsOurOwnAction()
    {
        QTemporaryDir prefix;
        QProcess install;
        // Unspecified is the component CMake gives to install rules that name none, so rules with
        // a component of their own are left out.
        install.start(u"cmake"_s,
                      {u"--install"_s, kestrune::test::TestEnvironment::binaryDir(), u"--prefix"_s, prefix.path(),
                       u"--component"_s, u"Unspecified"_s});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
        QFile policy(prefix.path() + u"/share/polkit-1/actions/app.velmora.kestrune.policy"_s);
        QVERIFY(policy.open(QIODevice::ReadOnly));

        QXmlStreamReader xml(&policy);
        QString action;
        QString message;
        QString execPath;
        QStringList defaults;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QStringView name = xml.name();
            // readElementText moves the reader on to the closing tag, so the loop goes on from
            // there. A message with xml:lang is a translation and is passed over, or it could
            // replace the untranslated text.
            if (name == u"action")
                action = xml.attributes().value(u"id"_s).toString();
            else if (name == u"message" && xml.attributes().value(u"xml:lang"_s).isEmpty())
                message = xml.readElementText();
            else if (name == u"allow_any" || name == u"allow_inactive" || name == u"allow_active")
                defaults.append(xml.readElementText());
            else if (name == u"annotate" && xml.attributes().value(u"key"_s) == u"org.freedesktop.policykit.exec.path")
                execPath = xml.readElementText();
        }
        // The loop also ends on malformed XML, as atEnd is true after an error, so what was
        // collected counts only once this holds.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(action, u"app.velmora.kestrune.trash-helper"_s);
        QCOMPARE(message, u"Authentication is required to move items to the Trash"_s);
        QCOMPARE(defaults, (QStringList {u"auth_admin"_s, u"auth_admin"_s, u"auth_admin"_s}));
        // The path the action names is the helper that was installed with it.
        QCOMPARE(execPath, QStringLiteral(KESTRUNE_INSTALLED_TRASH_HELPER));
        // The action names the helper under the configured prefix, but this install went to a
        // temporary one: /usr/libexec/x becomes the temporary prefix followed by /libexec/x.
        const QString installed = prefix.path() + execPath.mid(execPath.indexOf(u"/libexec/"_s));
        QVERIFY2(QFile::exists(installed), qPrintable(installed));
    }
};

KESTRUNE_TEST_MAIN(PolkitPolicyTest)

#include "tst_polkitpolicy.moc"
