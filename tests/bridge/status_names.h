// The bridge's status codes and the names scripts get for them (usb.ErrorCode2String),
// shared by the tests of the name table and of the usb library. Any code not listed
// here, and the unknown ones below, is "Unknow Error Code".
#pragma once

struct StatusNameCase {
    int code;
    const char *name;
};

inline const StatusNameCase KnownStatusNames[] = {
    {0, "E_NO_ERR"},
    {-1, "E_ERR_UNKOWN_ERROR"},
    {-2, "E_ERR_CMD_FAILED"},
    {-3, "E_ERR_INVALID_HANDLE"},
    {-4, "E_ERR_INVALID_PARAMETER"},
    {-5, "E_ERR_INVALID_PASS"},
    {-6, "E_ERR_PASSWORD_LIMIT_REACHED"},
    {-7, "E_ERR_FLASH_WRITE_PROTECTED"},
    {-10, "E_ERR_NULL"},
    {-11, "E_ERR_DESTINATION_TOO_SMALL"},
    {-12, "E_ERR_INPUT_TOO_LARGE"},
    {-13, "E_ERR_FLASH_WRITE_FAILED"},
    {-14, "E_ERR_MALLOC"},
    {-101, "E_ERR_NO_SUCH_INDEX"},
    {-103, "E_ERR_DEVICE_NOT_FOUND"},
    {-104, "E_ERR_INTERNAL_BUFFER_TOO_SMALL"},
    {-105, "E_ERR_OPEN_DEVICE_ERROR"},
    {-106, "E_ERR_CONNECTION_ALREADY_OPENED"},
    {-107, "E_ERR_CLOSE_FAILED"},
    {-301, "E_ERR_RAW_TX_TOO_LARGE"},
    {-302, "E_ERR_RAW_TX_COPYFAILED"},
    {-303, "E_ERR_RAW_RX_COPYFAILED"},
    {-401, "E_ERR_INVALID_SPEED"},
    {-402, "E_ERR_SPEED_NOT_SET"},
    {-403, "E_ERR_INVALID_BYTE_NUMBER"},
    {-404, "E_ERR_INVALID_ADDRESS"},
    {-405, "E_ERR_I2C_BUSY"},
    {-406, "E_ERR_I2C_READ_ERROR"},
    {-407, "E_ERR_ADDRESS_NACK"},
    {-408, "E_ERR_TIMEOUT"},
    {-409, "E_ERR_TOO_MANY_RX_BYTES"},
    {-410, "E_ERR_COPY_RX_DATA_FAILED"},
    {-411, "E_ERR_NO_EFFECT"},
    {-412, "E_ERR_COPY_TX_DATA_FAILED"},
    {-413, "E_ERR_INVALID_PEC"},
    {-414, "E_ERR_BLOCK_SIZE_MISMATCH"},
};

inline const int UnknownStatusCodes[] = {1, 5, -8, -9, -15, -100, -102, -108, -300, -304, -400, -415, -1000};
inline const char UnknownStatusName[] = "Unknow Error Code";
