#pragma once
// Why a run cannot start, as the batch window tells it: in Chinese, naming
// the list row, password, setting or file, and what to check next.

#include "fleet/RunPlan.h"

#include <QString>

QString runRefusalText(const fleet::RunRefusal& refusal);
