/*
 * Puts the place before the message, which stands alone without one.
 */
#include "tools/sampledata/lib/SampleDataError.h"

SampleDataError::SampleDataError(const std::string& where, const std::string& message)
    : std::runtime_error(where.empty() ? message : where + ": " + message)
{
}
