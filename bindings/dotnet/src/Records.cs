namespace Talvex
{
    /// <summary>The three information bytes of the identity reply ('G').</summary>
    public sealed class ControllerInfo
    {
        public ControllerInfo(byte info1, byte info2, byte info3) { Info1 = info1; Info2 = info2; Info3 = info3; }
        public byte Info1 { get; private set; }
        public byte Info2 { get; private set; }
        public byte Info3 { get; private set; }
    }

    /// <summary>A message that the controller keeps until it is acknowledged.</summary>
    public abstract class PortalMessage {}

    /// <summary>One channel message ('C'): the reply's whole data field.</summary>
    public sealed class ChannelMessage : PortalMessage
    {
        public ChannelMessage(byte[] data) { Data = data; }
        public byte[] Data { get; private set; }
    }

    /// <summary>One tag message ('C'): the 6-byte head, the flag byte and the tag data (empty for flag 0).</summary>
    public sealed class TagMessage : PortalMessage
    {
        public TagMessage(byte[] head, byte flag, byte[] data) { Head = head; Flag = flag; Data = data; }
        public byte[] Head { get; private set; }
        public byte Flag { get; private set; }
        public byte[] Data { get; private set; }
    }

    /// <summary>One EAS message ('L'): the reply's whole data field.</summary>
    public sealed class EasMessage : PortalMessage
    {
        public EasMessage(byte[] data) { Data = data; }
        public byte[] Data { get; private set; }
    }

    /// <summary>The three statistics records of 't'.</summary>
    public sealed class Statistics
    {
        public Statistics(StatRecord first, StatRecord second, StatRecord third) { First = first; Second = second; Third = third; }
        public StatRecord First { get; private set; }
        public StatRecord Second { get; private set; }
        public StatRecord Third { get; private set; }
    }

    /// <summary>The read parameters of 'i': five bytes, a byte pair, the bit length and the bit string.</summary>
    public sealed class ReadParameters
    {
        public ReadParameters(byte[] parameters, byte[] pair, byte bitLength, byte[] bits)
        {
            Parameters = parameters; Pair = pair; BitLength = bitLength; Bits = bits;
        }
        public byte[] Parameters { get; private set; }
        public byte[] Pair { get; private set; }
        public byte BitLength { get; private set; }
        public byte[] Bits { get; private set; }
    }

    /// <summary>The parameter byte and the two 62-byte alarm rule records of 'r'.</summary>
    public sealed class AlarmRules
    {
        public AlarmRules(byte parameter, byte[] rule1, byte[] rule2) { Parameter = parameter; Rule1 = rule1; Rule2 = rule2; }
        public byte Parameter { get; private set; }
        public byte[] Rule1 { get; private set; }
        public byte[] Rule2 { get; private set; }
    }
}
