namespace Talvex
{
    // Each record's ToString() shows its fields as C# records do, bytes in hex.
    /// <summary>The three information bytes of the identity reply ('G').</summary>
    public sealed class ControllerInfo
    {
        public ControllerInfo(byte info1, byte info2, byte info3) { Info1 = info1; Info2 = info2; Info3 = info3; }
        public byte Info1 { get; private set; }
        public byte Info2 { get; private set; }
        public byte Info3 { get; private set; }
        public override string ToString() { return "ControllerInfo { Info1 = " + Info1 + ", Info2 = " + Info2 + ", Info3 = " + Info3 + " }"; }
    }

    /// <summary>A message that the controller keeps until it is acknowledged.</summary>
    public abstract class PortalMessage {}

    /// <summary>One channel message ('C'): the reply's whole data field.</summary>
    public sealed class ChannelMessage : PortalMessage
    {
        public ChannelMessage(byte[] data) { Data = data; }
        public byte[] Data { get; private set; }
        public override string ToString() { return "ChannelMessage { Data = " + Text.Hex(Data) + " }"; }
    }

    /// <summary>One tag message ('C'): the 6-byte head, the flag byte and the tag data (empty for flag 0).</summary>
    public sealed class TagMessage : PortalMessage
    {
        public TagMessage(byte[] head, byte flag, byte[] data) { Head = head; Flag = flag; Data = data; }
        public byte[] Head { get; private set; }
        public byte Flag { get; private set; }
        public byte[] Data { get; private set; }
        public override string ToString() { return "TagMessage { Head = " + Text.Hex(Head) + ", Flag = " + Flag + ", Data = " + Text.Hex(Data) + " }"; }
    }

    /// <summary>One EAS message ('L'): the reply's whole data field.</summary>
    public sealed class EasMessage : PortalMessage
    {
        public EasMessage(byte[] data) { Data = data; }
        public byte[] Data { get; private set; }
        public override string ToString() { return "EasMessage { Data = " + Text.Hex(Data) + " }"; }
    }

    /// <summary>The three statistics records of 't'.</summary>
    public sealed class Statistics
    {
        public Statistics(StatRecord stat1, StatRecord stat2, StatRecord stat3) { Stat1 = stat1; Stat2 = stat2; Stat3 = stat3; }
        public StatRecord Stat1 { get; private set; }
        public StatRecord Stat2 { get; private set; }
        public StatRecord Stat3 { get; private set; }
        public override string ToString() { return "Statistics { Stat1 = " + Stat1 + ", Stat2 = " + Stat2 + ", Stat3 = " + Stat3 + " }"; }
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
        public override string ToString()
        {
            return "ReadParameters { Parameters = " + Text.Hex(Parameters) + ", Pair = " + Text.Hex(Pair) + ", BitLength = " + BitLength + ", Bits = " + Text.Hex(Bits) + " }";
        }
    }

    /// <summary>The parameter byte and the two 62-byte alarm rule records of 'r'.</summary>
    public sealed class AlarmRules
    {
        public AlarmRules(byte parameter, byte[] rule1, byte[] rule2) { Parameter = parameter; Rule1 = rule1; Rule2 = rule2; }
        public byte Parameter { get; private set; }
        public byte[] Rule1 { get; private set; }
        public byte[] Rule2 { get; private set; }
        public override string ToString() { return "AlarmRules { Parameter = " + Parameter + ", Rule1 = " + Text.Hex(Rule1) + ", Rule2 = " + Text.Hex(Rule2) + " }"; }
    }
}
