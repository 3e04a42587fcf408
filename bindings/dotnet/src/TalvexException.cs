using System;
using System.Text;

namespace Talvex
{
    /// <summary>A call that did not return 0: Code is the result, Detail the library's sentence
    /// about the failure, OsError the operating system's error number behind it (0 for none).
    /// The message is "detail (code, NAME)".</summary>
    public class TalvexException : Exception
    {
        public TalvexException(int code, string detail, int osError)
            : base((detail.Length > 0 ? detail : Meaning(code)) + " (" + code + ", " + NameOf(code) + ")")
        {
            Code = code;
            Detail = detail;
            OsError = osError;
        }

        public int Code { get; private set; }
        public string Name { get { return NameOf(Code); } }
        public string Detail { get; private set; }
        public int OsError { get; private set; }

        public static string NameOf(int code)
        {
            switch (code) {
            case ResultCodes.Comm: return "ERR_COMM";
            case ResultCodes.Crc: return "ERR_CRC";
            case ResultCodes.InvalidHandle: return "ERR_INVALID_HANDLE";
            case ResultCodes.NoData: return "ERR_NO_DATA";
            case ResultCodes.InvalidArgument: return "ERR_INVALID_ARGUMENT";
            case 0: return "RESULT_OK";
            default: return code >= 1 && code <= 15 ? "CONTROLLER_STATUS" : "UNKNOWN_RESULT";
            }
        }

        static string Meaning(int code)
        {
            string text = Library.ResultText(code);
            int colon = text.IndexOf(": ", StringComparison.Ordinal);
            return colon < 0 ? text : text.Substring(colon + 2);
        }

        /// <summary>The exception of the class that matches code.</summary>
        public static TalvexException For(int code, string detail, int osError)
        {
            switch (code) {
            case ResultCodes.Comm: return new CommException(detail, osError);
            case ResultCodes.Crc: return new CrcException(detail, osError);
            case ResultCodes.InvalidHandle: return new InvalidHandleException(detail, osError);
            case ResultCodes.NoData: return new NoDataException(detail, osError);
            case ResultCodes.InvalidArgument: return new InvalidArgumentException(detail, osError);
            default:
                return code >= 1 && code <= 15 ? new ControllerStatusException(code, detail, osError)
                                               : new TalvexException(code, detail, osError);
            }
        }

        const int DetailSize = 512;

        /// <summary>Throws the matching exception, with this thread's error detail, unless result is 0.</summary>
        public static void Check(int result)
        {
            if (result == 0) {
                return;
            }
            var text = new byte[DetailSize];
            int osError = NativeMethods.GetLastErrorDetail(text, DetailSize);
            int length = Array.IndexOf(text, (byte)0);
            throw For(result, Encoding.UTF8.GetString(text, 0, length < 0 ? 0 : length), osError);
        }
    }

    /// <summary>48: a send or receive failed or timed out, an open failed, or the link kind is wrong.</summary>
    public class CommException : TalvexException
    {
        public CommException(string detail, int osError) : base(ResultCodes.Comm, detail, osError) {}
    }

    /// <summary>49: the reply arrived whole but its CRC was wrong.</summary>
    public class CrcException : TalvexException
    {
        public CrcException(string detail, int osError) : base(ResultCodes.Crc, detail, osError) {}
    }

    /// <summary>55: the handle names no open link; a closed controller throws it too.</summary>
    public class InvalidHandleException : TalvexException
    {
        public InvalidHandleException(string detail, int osError) : base(ResultCodes.InvalidHandle, detail, osError) {}
    }

    /// <summary>238: no active data was waiting, or the connection is closed.</summary>
    public class NoDataException : TalvexException
    {
        public NoDataException(string detail, int osError) : base(ResultCodes.NoData, detail, osError) {}
    }

    /// <summary>255: an argument that the frame cannot carry; nothing was sent.</summary>
    public class InvalidArgumentException : TalvexException
    {
        public InvalidArgumentException(string detail, int osError) : base(ResultCodes.InvalidArgument, detail, osError) {}
    }

    /// <summary>1 to 15: the controller answered with this status code.</summary>
    public class ControllerStatusException : TalvexException
    {
        public ControllerStatusException(int status, string detail, int osError) : base(status, detail, osError) {}
        public int Status { get { return Code; } }
    }
}
