// GRAVIX CLASSIC: full lines.
#pragma once

void settle_classic();
