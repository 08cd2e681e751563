/*
 * The constructor and destructor are defined here, where IQObject is complete, because destroying
 * mOwned needs it.
 */
#include "IQPathMap.h"

#include "IQObject.h"

IQPathMap::IQPathMap() = default;
IQPathMap::~IQPathMap() = default;
