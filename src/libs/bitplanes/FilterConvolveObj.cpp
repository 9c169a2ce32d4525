#include "libs/bitplanes/FilterConvolveObj.h"

#include "platform/Archive.h"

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
    if (archive.isStoring()) {
        archive.writeWord(1);
        archive.writeLong(qint32(m_nWidth));
        archive.writeLong(qint32(m_nHeight));
        archive.writeLong(qint32(m_nDivisor));
        archive.writeLong(m_bAbsolute);
        archive.writeBytes(QByteArray(reinterpret_cast<const char *>(m_coefficients.data()),
                                      qsizetype(m_coefficients.size())));
        return;
    }
    archive.readWord();
    const qint32 width = archive.readLong();
    const qint32 height = archive.readLong();
    const qint32 divisor = archive.readLong();
    const qint32 absolute = archive.readLong();
    if (width < 1 || height < 1 || width > MaxSide || height > MaxSide)
        throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                         QStringLiteral("convolution kernel of %1 x %2").arg(width).arg(height));
    const QByteArray bytes = archive.readBytes(qsizetype(width) * height);
    m_nWidth = width;
    m_nHeight = height;
    m_nDivisor = divisor;
    m_bAbsolute = absolute;
    m_coefficients.assign(reinterpret_cast<const signed char *>(bytes.constData()),
                          reinterpret_cast<const signed char *>(bytes.constData()) + bytes.size());
}
