/*
 * Checks that a new identity is a lower-case version 4 UUID without braces, differs from the next
 * one made, and is read by QUuid as a non-null value.
 */
#include "libs/util/Uuid.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QUuid>

TEST(Uuid, NewIdentityInItsUsualTextForm)
{
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    const QString first = CreateUUID();
    const QString second = CreateUUID();
    EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(form.match(second).hasMatch()) << second.toStdString();
    EXPECT_NE(first, second);
    EXPECT_FALSE(QUuid::fromString(first).isNull());
}
