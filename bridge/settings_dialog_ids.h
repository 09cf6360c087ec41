// Resource and control ids of the bridge's non-volatile settings dialog. Shared by the
// resource script (so: preprocessor definitions only) and the code.
#pragma once

#define IDD_PARA_SETTING 170
#define IDB_PARA_PICTURE 172

#define IDC_GPIO_HIGH 1016
#define IDC_EDGE 1017
#define IDC_DEVICE 1018
#define IDC_NAME 1020
#define IDC_MANUFACTURE 1021
#define IDC_SERIAL_NUMBER 1022
#define IDC_DEFAULT 1023
#define IDC_PASSWORD 1024
