namespace Talvex
{
    /// <summary>The library's result codes; 1 to 15 are the controller's own status codes.</summary>
    public static class ResultCodes
    {
        public const int Ok = 0;
        public const int Comm = 48;
        public const int Crc = 49;
        public const int InvalidHandle = 55;
        public const int NoData = 238;
        public const int InvalidArgument = 255;
    }

    /// <summary>The buffer sizes that callers of <see cref="NativeMethods"/> provide.</summary>
    public static class Sizes
    {
        public const int ClockData = 250;
        public const int ChannelData = 250;
        public const int EasData = 250;
        public const int TagData = 243;
        public const int TagHead = 6;
        public const int BitData = 242;
        public const int AlarmRule = 62;
        public const int ActiveDataSerial = 1000;
        public const int ActiveDataNet = 5000;
        public const int MaxDocLen = 181;
    }

    /// <summary>What a trace call reports.</summary>
    public enum TraceEvent
    {
        Sent = 1,
        Received = 2,
        Note = 3,
    }
}
