#pragma once

class CVideoInputUnit;
class QWidget;

// The video input format dialog of a camera ("CVideoFormatDlg", its list "VideoFormats"): the formats
// the camera offers with the one in use chosen; OK switches the camera to the chosen one. True when
// the operator took it with OK and the camera accepted the format.
bool ShowVideoFormatDialog(CVideoInputUnit &camera, QWidget *parent);
