// The scan's parameters made from the scan settings: the one place where the window and
// the batch tool turn what the user set into what the scan runs with.
#pragma once

#include "common/Settings.h"
#include "digitise/Scan.h"

namespace vq {

// The split as a region dragged over the picture holds it: a stored split within the
// region's columns stays where it is (the first region after a start may reach
// beyond the track bar's start-up range of 0..1000); one outside them moves to the
// nearer edge.
int SplitInRegion(int split, const ScanRegion& region);

// The scan's set-up over the layout (document/Document.h makes it from the calibration): the
// divisions held within 10..5000, the tolerance, the graph colour and the extraction method
// as the settings hold them.
ScanSetup MakeScanSetup(const ScanSettings& s, const AxisLayout& layout);

// The settings a point is converted with. With no recognition position chosen the middle
// of the run is taken; in IR mode the middle value must be a whole number ("'%s' は整数
// ではありません" otherwise), read only then.
PointSettings MakePointSettings(const ScanSettings& s);

}  // namespace vq
