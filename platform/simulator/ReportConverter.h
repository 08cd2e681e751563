#pragma once

#include "ConfigDat.h"

#include <QByteArray>

// The configuration as an XHTML page: one section per block title, one
// <table class="tbl"> per table (its header line as caption), and a block's registers as
// the rows of one more table. All text is escaped.
QByteArray configToXhtml(const ConfigDat &config, const QString &sourceName);
