#include "libs/bitplanes/FilterConvolveObj.h"

#include "platform/Archive.h"
#include "platform/RecordFields.h"

#include <algorithm>

CFilterConvolveObj::CFilterConvolveObj()
    : m_coefficients(9, 1)
{
}

signed char CFilterConvolveObj::GetCoefficient(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight)
        return 0;
    return m_coefficients[std::size_t(y * m_nWidth + x)];
}

bool CFilterConvolveObj::SetSize(int width, int height)
{
    if (width < 1 || height < 1 || width > MaxSide || height > MaxSide)
        return false;
    std::vector<signed char> resized(std::size_t(width * height), 0);
    for (int y = 0; y < std::min<int>(height, int(m_nHeight)); ++y)
        for (int x = 0; x < std::min<int>(width, int(m_nWidth)); ++x)
            resized[std::size_t(y * width + x)] = GetCoefficient(x, y);
    m_nWidth = width;
    m_nHeight = height;
    m_coefficients = std::move(resized);
    return true;
}

void CFilterConvolveObj::SetCoefficient(int x, int y, signed char value)
{
    if (x >= 0 && y >= 0 && x < m_nWidth && y < m_nHeight)
        m_coefficients[std::size_t(y * m_nWidth + x)] = value;
}

void CFilterConvolveObj::serialize(platform::Archive &archive)
{
    // Read into a copy, which replaces the kernel only once it is whole.
    CFilterConvolveObj read;
    CFilterConvolveObj &kernel = archive.isStoring() ? *this : read;
    platform::RecordFields fields(archive);
    // Every stored kernel has this one form: the version word is written as 1 and not looked at.
    fields.version(1).as<qint32>(kernel.m_nWidth).as<qint32>(kernel.m_nHeight, [&kernel](qint32 height) {
        const long width = kernel.m_nWidth;
        if (width < 1 || height < 1 || width > MaxSide || height > MaxSide)
            throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                             QStringLiteral("convolution kernel of %1 x %2").arg(width).arg(height));
    });
    fields.as<qint32>(kernel.m_nDivisor).field(kernel.m_bAbsolute);
    // The coefficients, one byte each, without a count: as many as the sides say.
    kernel.m_coefficients.resize(std::size_t(kernel.m_nWidth * kernel.m_nHeight));
    for (signed char &coefficient : kernel.m_coefficients)
        fields.as<quint8>(coefficient);
    if (!fields.isStoring())
        *this = std::move(read);
}
