#!/usr/bin/perl
# tlv_tell_ip.pl: Telvira's IP-echo service, for your own web space (CGI, core Perl only).
#
# A GET (or HEAD) is answered with the address the request came from, as the web server names it
# (REMOTE_ADDR), as plain text and nothing else: "203.0.113.5". Telvira's router mode takes that
# as the PC's public IPv4 address. Only a well-formed IPv4 or IPv6 address is echoed (an IPv4
# address in IPv6 form, ::ffff:203.0.113.5, as the IPv4 address); any other value gets status 500
# with a short text and is never repeated. Other methods than GET and HEAD get 405. The query
# ("?tlv2" in Telvira's requests) is ignored. Behind a proxy of the web host the address is the
# proxy's; such a host does not suit.
#
# Installing: upload this file into the cgi-bin folder of your web space, make it executable
# (chmod 755; FTP programs call it permissions or CHMOD) and open
# https://<your host>/cgi-bin/tlv_tell_ip.pl in a browser: it must show your address. Then give
# Telvira that address as "EchoUrl" (or --echo-url). Hosts without CGI take tlv_tell_ip.php.
use strict;
use warnings;

my $CRLF = "\015\012";
my $method = defined $ENV{REQUEST_METHOD} ? $ENV{REQUEST_METHOD} : '';

# Writes the whole answer: status line (none for 200), headers, and the body except for HEAD.
sub answer {
  my ($status, $body, @headers) = @_;
  binmode STDOUT;
  my $head = '';
  $head .= "Status: $status$CRLF" if defined $status;
  $head .= "$_$CRLF" for @headers;
  $head .= "Content-Type: text/plain; charset=us-ascii$CRLF"
    . 'Content-Length: ' . length($body) . $CRLF
    . "Cache-Control: no-store$CRLF"
    . "X-Content-Type-Options: nosniff$CRLF$CRLF";
  print $head;
  print $body unless $method eq 'HEAD';
}

# Dotted decimal, four parts 0..255 without leading zeros.
sub is_ipv4 {
  my ($text) = @_;
  my $part = '(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])';
  return $text =~ /\A$part\.$part\.$part\.$part\z/;
}

# Eight groups of 1 to 4 hex digits separated by ":", one "::" standing for one or more groups
# of zeros, the last two groups optionally written as an IPv4 address. No zone ("%eth0").
sub is_ipv6 {
  my ($text) = @_;
  return 0 if length($text) > 45 || $text !~ /\A[0-9A-Fa-f:.]+\z/;
  if (my ($head, $tail) = $text =~ /\A(.*:)([^:]*\.[^:]*)\z/) {
    return 0 unless is_ipv4($tail);
    $text = $head . '0:0';
  }
  my @halves = split /::/, $text, -1;
  return 0 if @halves > 2;
  my $groups = 0;
  for my $half (@halves) {
    next if $half eq '';
    for my $group (split /:/, $half, -1) {
      return 0 unless $group =~ /\A[0-9A-Fa-f]{1,4}\z/;
      ++$groups;
    }
  }
  return @halves == 2 ? $groups <= 7 : $groups == 8;
}

if ($method ne 'GET' && $method ne 'HEAD') {
  answer('405 Method Not Allowed', 'method not allowed', 'Allow: GET, HEAD');
  exit 0;
}
my $address = defined $ENV{REMOTE_ADDR} ? $ENV{REMOTE_ADDR} : '';
my ($mapped) = $address =~ /\A::ffff:(.*)\z/is;
if (defined $mapped && is_ipv4($mapped)) {
  $address = $mapped;
} elsif (!is_ipv4($address) && !is_ipv6($address)) {
  answer('500 Internal Server Error', 'no valid client address');
  exit 0;
}
answer(undef, $address);
