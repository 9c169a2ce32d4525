/*
 * Checks that two different error numbers give texts that are not empty and not the same.
 */
#include "libs/util/ErrorMessage.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(ErrorMessage, DescribesEachErrorNumber)
{
    const QString notFound = GetFormatedErrorMessage(ENOENT);
    const QString denied = GetFormatedErrorMessage(EACCES);
    EXPECT_FALSE(notFound.isEmpty());
    EXPECT_FALSE(denied.isEmpty());
    EXPECT_NE(notFound, denied);
}
