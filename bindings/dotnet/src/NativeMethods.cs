using System;
using System.Runtime.InteropServices;

namespace Talvex
{
    /// <summary>One statistics record: a 16-bit and an 8-bit counter, 4 bytes with padding.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct StatRecord
    {
        public ushort Value16;
        public byte Value8;
        public override string ToString() { return "{ Value16 = " + Value16 + ", Value8 = " + Value8 + " }"; }
    }

    /// <summary>Called on the thread of the call that moves the bytes; Bytes is valid only during the call.</summary>
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate void TalvexTraceFunction(IntPtr context, int portHandle, int traceEvent, IntPtr bytes, int length);

    /// <summary>
    /// Every export of Talvex.h. Call <see cref="Talvex.Library.Load"/> before the first of them
    /// (Controller and Library do) for TALVEX_LIBRARY to be honoured. In/out bytes are ref, pure outputs out, buffers byte[]
    /// that the caller sizes by the constants in <see cref="Sizes"/>.
    /// </summary>
    public static class NativeMethods
    {
        const string Library = "Talvex";
        const CallingConvention Cdecl = CallingConvention.Cdecl;

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int OpenComPort(int Port, ref byte ControllerAddr, out int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int AutoOpenComPort(out int Port, ref byte ControllerAddr, int Reserved, out int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int CloseSpecComPort(int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int CloseComPort();

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int OpenNetPort(int Port, [MarshalAs(UnmanagedType.LPStr)] string IPAddr, ref byte ControllerAddr, out int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int CloseNetPort(int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int OpenComPortByName([MarshalAs(UnmanagedType.LPStr)] string Device, ref byte ControllerAddr, out int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int GetControllerInfo(ref byte ControllerAddr, out byte InfoByte1, out byte InfoByte2, out byte InfoByte3, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int SetControllerAddr(ref byte ControllerAddr, int AddrParam1, int AddrParam2, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int ModeSwitch(ref byte ControllerAddr, ref byte Mode, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int IRDirectionSetting(ref byte ControllerAddr, ref byte IRDirection, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int GetControllerReaderConnectionStatus(ref byte ControllerAddr, out byte ReaderConnection, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int SetClock(ref byte ControllerAddr, [In] byte[] ClockBytes, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int GetClock(ref byte ControllerAddr, [Out] byte[] ClockBuffer, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int ClearControllerBuffer(ref byte ControllerAddr, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int ConfigureController(ref byte ControllerAddr, int Config1, int Config2, int Config3, int Config4, int Config5, int Config6, int Config7, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int GetControllerConfig(ref byte ControllerAddr, out byte Config1, out byte Config2, out byte Config3, out byte Config4, out byte Config5, out byte Config6, out byte Config7, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int GetChannelMessage(ref byte ControllerAddr, [Out] byte[] ChannelData, out byte ChannelDataLen, out byte StatusCode, out byte StatusFlags, int PortHandle);

        /// <summary>TagDataLen is ref: a non-zero status leaves it as the caller set it.</summary>
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int GetTagMessage(ref byte ControllerAddr, [Out] byte[] TagHead, out byte TagDataFlag, [Out] byte[] TagData, ref byte TagDataLen, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int Acknowledge(ref byte ControllerAddr, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int GetEASMessage(ref byte ControllerAddr, [Out] byte[] EASData, out byte EASDataLen, out byte StatusCode, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int StatisticalMsg(ref byte ControllerAddr, out StatRecord Stat1, out StatRecord Stat2, out StatRecord Stat3, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int ClearStatisticalMsg(ref byte ControllerAddr, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int GetActiveData([Out] byte[] ActiveData, out int ActiveDataLen, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int SetReadParameter(ref byte ControllerAddr, int ReadParam1, int ReadParam2, int ReadParam3, int ReadParam4, int ReadParam5, [In] byte[] ReadParamPair, int BitLen, [In] byte[] BitData, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int GetReadParameter(ref byte ControllerAddr, out byte ReadParam1, out byte ReadParam2, out byte ReadParam3, out byte ReadParam4, out byte ReadParam5, [Out] byte[] ReadParamPair, out byte BitLen, [Out] byte[] BitData, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int SetWorkParameter(ref byte ControllerAddr, int WorkParam1, int WorkParam2, int WorkParam3, int WorkParam4, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int GetWorkParameter(ref byte ControllerAddr, out byte WorkParam1, out byte WorkParam2, out byte WorkParam3, out byte WorkParam4, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int SetEASWorkStyle(ref byte ControllerAddr, [In] byte[] EASWorkStyle, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int GetEASWorkStyle(ref byte ControllerAddr, [Out] byte[] EASWorkStyle, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int SetEASAlarmRules(ref byte ControllerAddr, int AlarmRuleParam, [In] byte[] AlarmRule1, [In] byte[] AlarmRule2, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int GetEASAlarmRules(ref byte ControllerAddr, out byte AlarmRuleParam, [Out] byte[] AlarmRule1, [Out] byte[] AlarmRule2, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int SetDocAndNum(ref byte ControllerAddr, ref ushort DocNum, int DocLen, [In] byte[] DocData, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int SetReadedNum(ref byte ControllerAddr, ref ushort ReadedNum, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int SetVoiceNotify(ref byte ControllerAddr, int VoiceNotify, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int SetRelay(ref byte ControllerAddr, int RelayValue, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int BuzzerAndLEDControl(ref byte ControllerAddr, int BuzzerLED1, int BuzzerLED2, int BuzzerLED3, int BuzzerLED4, int BuzzerLED5, int BuzzerLED6, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int SetInventoryStatus(ref byte ControllerAddr, int InventoryStatus, out byte StatusFlags, int PortHandle);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int EnableInventoty(ref byte ControllerAddr, int InventoryEnable, out byte StatusFlags, int PortHandle);

        /// <summary>Returns 42. (The variable nTalvex is a data export, which P/Invoke cannot bind.)</summary>
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int fnTalvex();

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int GetLibraryVersion();

        /// <summary>Text may be null; the sentence is NUL-terminated and cut to TextSize - 1 bytes.</summary>
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int GetLastErrorDetail([Out] byte[] Text, int TextSize);

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int SetTraceFunction(TalvexTraceFunction Function, IntPtr Context);

        /// <summary>OpenNetPort, but replacing only a link to the same address and the same port.</summary>
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int OpenNetEndpoint(int Port, [MarshalAs(UnmanagedType.LPStr)] string Address, ref byte ControllerAddr, out int PortHandle);

        /// <summary>A static text that the caller must not free, hence IntPtr: read it with
        /// Marshal.PtrToStringAnsi, or use <see cref="Talvex.Library.ResultText"/>.</summary>
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern IntPtr GetResultText(int Result);
    }
}
